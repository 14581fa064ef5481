"""What both benchmark programs share: the corpus, White_Space tokens, the machine's and the
packages' description, and the Markdown table writer."""

import json
import os
import platform
import random
import re
import subprocess
import sys
from importlib import metadata
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
RESULTS = HERE / "results"

# The 25 code points of the Unicode White_Space property: velmora's tokens are the maximal runs
# of anything else. (Python's str.split() also splits at U+001C..U+001F, which are not White_Space.)
WHITE_SPACE = (
    "\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
    "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
    "\u2028\u2029\u202f\u205f\u3000"
)
TOKEN = re.compile("[^" + re.escape(WHITE_SPACE) + "]+")


def tokens(text):
    return TOKEN.findall(text)


def token_count(text):
    return sum(1 for _ in TOKEN.finditer(text))


def rstrip_white_space(text):
    return text.rstrip(WHITE_SPACE)


def load_manifest():
    path = CORPUS / "manifest.json"
    if not path.exists():
        sys.exit(f"no corpus at {CORPUS}: run benchmarks/make_corpus.py first")
    return json.loads(path.read_text())


def corpus_files(manifest, kinds):
    """The manifest's entries of the given sets ("txt", "md", "html"), in manifest order."""
    return [f for f in manifest["files"] if f["set"] in kinds]


def sample(files, megabytes):
    """A fixed pseudo-random choice of whole files, about `megabytes` in total, in corpus order;
    every file when megabytes is None."""
    if megabytes is None:
        return list(files)
    order = list(range(len(files)))
    random.Random(20240601).shuffle(order)
    chosen, total = [], 0
    for i in order:
        if total >= megabytes * 1e6:
            break
        chosen.append(i)
        total += files[i]["bytes"]
    return [files[i] for i in sorted(chosen)]


def total_megabytes(files):
    return sum(f["bytes"] for f in files) / 1e6


def machine_description():
    cpu = platform.processor() or platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            if key.strip() in ("model name", "Model"):
                cpu = value.strip()
                break
    except OSError:
        pass
    if cpu in ("", platform.machine()):
        try:
            out = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
            for line in out.splitlines():
                if line.startswith("Model name:"):
                    cpu = line.split(":", 1)[1].strip()
        except OSError:
            pass
    memory = ""
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                memory = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
    except OSError:
        pass
    return {
        "cpu": cpu,
        "architecture": platform.machine(),
        "cpus": os.cpu_count(),
        "cpus_available": len(os.sched_getaffinity(0)),
        "memory": memory,
        "kernel": platform.release(),
        "python": platform.python_version(),
    }


def distribution_version(name):
    try:
        return metadata.version(name)
    except metadata.PackageNotFoundError:
        return None


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    for row in rows:
        lines.append("| " + " | ".join(str(cell).replace("|", "\\|") for cell in row) + " |")
    return "\n".join(lines)


def repository_commit():
    """The commit of the velmora tree that was benchmarked, marked when the tree had changes:
    as benchmarks/run noted it when it built velmora, else the repository's current one."""
    noted = HERE / ".venv" / "velmora-commit"
    if noted.exists():
        return noted.read_text().strip()
    try:
        run = lambda *args: subprocess.run(["git", "-C", str(HERE.parent), *args],
                                           capture_output=True, text=True, check=True).stdout
        commit = run("rev-parse", "--short", "HEAD").strip()
        changed = run("status", "--porcelain", "--untracked-files=no", "--", "src", "python",
                      "CMakeLists.txt", "pyproject.toml").strip()
        return commit + (" with uncommitted changes" if changed else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def environment_section(manifest, distributions):
    machine = machine_description()
    lines = [
        "## Machine",
        "",
        f"velmora built from commit {repository_commit()} of this repository.",
        "",
        f"- CPU: {machine['cpu']} ({machine['architecture']}), {machine['cpus']} CPUs,"
        f" {machine['cpus_available']} available to the process",
        f"- Memory: {machine['memory']}; Linux {machine['kernel']}; CPython {machine['python']}",
        "",
        "## Python packages",
        "",
    ]
    versions = [(name, distribution_version(name) or "not installed") for name in distributions]
    lines.append(markdown_table(["package", "version"], versions))
    lines += ["", "## Corpus (Debian packages)", ""]
    by_set = {}
    for f in manifest["files"]:
        entry = by_set.setdefault(f["set"], [0, 0])
        entry[0] += 1
        entry[1] += f["bytes"]
    lines.append(", ".join(f"{kind}: {n} files, {size / 1e6:.1f} MB"
                           for kind, (n, size) in sorted(by_set.items())))
    lines.append("")
    lines.append(markdown_table(["Debian package", "version"], sorted(manifest["packages"].items())))
    return "\n".join(lines)
