#!/usr/bin/env python3
"""Throughput of velmora and of the libraries users would pick instead, on the same documents.

Every (library, task) runs in a subprocess of its own, once per round (--rounds, default 3,
so that a burst of load on the shared machine does not fall on one library alone), pinned to
one CPU (--pin-cpu) unless it is a chunk_files worker-count case: it loads its documents, does
one untimed warm-up on the first document, then repeats the whole pass (up to --reps times,
fewer when a pass is slow) and reports the times and its own peak resident memory
(getrusage(RUSAGE_SELF).ru_maxrss). The table shows the median of all passes, MB/s of UTF-8
input (1 MB = 10^6 bytes), the ratio of the library's time to velmora's on the same documents, and
the peak memory. Libraries that are too slow for the whole set run on a fixed sample of whole
documents, and velmora is then measured again on that same sample for the ratio.

Usage: benchmarks/.venv/bin/python benchmarks/bench_throughput.py [--reps N] [--tasks a,b]
"""

import argparse
import gc
import json
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench_common as common  # noqa: E402

MAX_TOKENS = 256
HUGE = 10**9  # max_tokens that keeps every file in one chunk: the HTML/Markdown reader alone
CHILD_TIMEOUT = 600


# --- what runs in the child ---------------------------------------------------------------

def word_count(text):
    return len(text.split())


def velmora_module():
    import velmora
    return velmora


def velmora_chunk_files():
    velmora = velmora_module()
    if hasattr(velmora, "chunk_files"):
        return velmora.chunk_files
    from velmora import _velmora
    return _velmora.chunk_files


def text_runner(make_one):
    """A runner over in-memory texts: make_one(params) returns f(text, lang) -> item count."""
    def build(docs, params):
        one = make_one(params)

        def run():
            count = 0
            for text, lang in docs:
                count += one(text, lang)
            return count
        return run
    return build


def file_runner(make_one):
    """A runner over files read inside the timed pass: make_one(params) gives f(path) -> count."""
    def build(paths, params):
        one = make_one(params)

        def run():
            count = 0
            for path in paths:
                count += one(path)
            return count
        return run
    return build


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


def make_velmora_chunk(params):
    chunk = velmora_module().chunk
    n, strategy = params["max_tokens"], params["strategy"]
    return lambda text, lang: len(chunk(text, n, 0, strategy))


def make_velmora_boundaries(params):
    from velmora import _velmora
    return lambda text, lang: len(_velmora.sentence_boundaries(text))


def build_velmora_files(paths, params):
    chunk_files = velmora_chunk_files()
    n, strategy = params["max_tokens"], params["strategy"]
    return lambda: len(chunk_files(paths, n, 0, strategy))


def make_str_split(params):
    return lambda text, lang: len(text.split())


def build_memory_scan(docs, params):
    blobs = [text.encode("utf-8") for text, _ in docs]
    return lambda: sum(blob.count(b"\0") for blob in blobs) + len(blobs)


def make_read_decode(params):
    return lambda path: len(read_text(path)) and 1


def make_chonkie_token(params):
    from chonkie import TokenChunker
    chunker = TokenChunker(tokenizer="word", chunk_size=params["max_tokens"], chunk_overlap=0)
    return lambda text, lang: len(chunker.chunk(text))


def make_chonkie_sentence(params):
    from chonkie import SentenceChunker
    chunker = SentenceChunker(tokenizer="word", chunk_size=params["max_tokens"], chunk_overlap=0)
    return lambda text, lang: len(chunker.chunk(text))


def make_llama_token(params):
    from llama_index.core.node_parser import TokenTextSplitter
    splitter = TokenTextSplitter(chunk_size=params["max_tokens"], chunk_overlap=0,
                                 separator=" ", tokenizer=str.split)
    return lambda text, lang: len(splitter.split_text(text))


def make_llama_sentence(params):
    from llama_index.core.node_parser import SentenceSplitter
    splitter = SentenceSplitter(chunk_size=params["max_tokens"], chunk_overlap=0,
                                tokenizer=str.split)
    return lambda text, lang: len(splitter.split_text(text))


def make_langchain_character(params):
    from langchain_text_splitters import CharacterTextSplitter
    splitter = CharacterTextSplitter(separator=" ", chunk_size=params["max_tokens"],
                                     chunk_overlap=0, length_function=word_count)
    return lambda text, lang: len(splitter.split_text(text))


def make_langchain_recursive(params):
    from langchain_text_splitters import RecursiveCharacterTextSplitter
    splitter = RecursiveCharacterTextSplitter(chunk_size=params["max_tokens"], chunk_overlap=0,
                                              length_function=word_count)
    return lambda text, lang: len(splitter.split_text(text))


def make_semchunk(params):
    import semchunk
    chunker = semchunk.chunkerify(word_count, params["max_tokens"])
    return lambda text, lang: len(chunker(text))


def make_semantic_text_splitter_chars(params):
    from semantic_text_splitter import TextSplitter
    splitters = {lang: TextSplitter(capacity) for lang, capacity in params["capacity"].items()}
    return lambda text, lang: len(splitters[lang].chunks(text))


def make_semantic_text_splitter_words(params):
    from semantic_text_splitter import TextSplitter
    splitter = TextSplitter.from_callback(word_count, params["max_tokens"])
    return lambda text, lang: len(splitter.chunks(text))


ICU_LOCALES = {"en": "en", "de": "de", "fr": "fr", "ja": "ja", "zh-cn": "zh_CN"}
PYSBD_LANGUAGES = {"en": "en", "de": "de", "fr": "fr", "ja": "ja", "zh-cn": "zh"}


def make_icu(params):
    import icu
    iterators = {lang: icu.BreakIterator.createSentenceInstance(icu.Locale(locale))
                 for lang, locale in ICU_LOCALES.items()}

    def one(text, lang):
        iterator = iterators[lang]
        iterator.setText(text)
        return sum(1 for _ in iterator)
    return one


def make_blingfire(params):
    import blingfire
    return lambda text, lang: len(blingfire.text_to_sentences_and_offsets(text)[1])


def make_pysbd(params):
    import pysbd
    segmenters = {lang: pysbd.Segmenter(language=code, clean=False)
                  for lang, code in PYSBD_LANGUAGES.items()}
    return lambda text, lang: len(segmenters[lang].segment(text))


def make_selectolax(params):
    from selectolax.lexbor import LexborHTMLParser

    def one(path):
        tree = LexborHTMLParser(read_text(path))
        tree.strip_tags(["script", "style"])
        return len(tree.root.text(separator=" ")) and 1
    return one


def make_html5_parser(params):
    from html5_parser import parse
    from lxml import etree

    def one(path):
        root = parse(read_text(path), treebuilder="lxml")
        etree.strip_elements(root, "script", "style", with_tail=False)
        return len(" ".join(root.itertext())) and 1
    return one


def make_beautifulsoup(params):
    from bs4 import BeautifulSoup

    def one(path):
        soup = BeautifulSoup(read_text(path), "html5lib")
        for element in soup(["script", "style"]):
            element.decompose()
        return len(soup.get_text(" ")) and 1
    return one


def make_stdlib_html(params):
    from make_corpus import extract_text
    return lambda path: len(extract_text(read_text(path))) and 1


def markdown_plain_text(tokens):
    """Plain text of a markdown-it token stream: inline text, code and image alt texts."""
    parts = []
    for token in tokens:
        if token.type == "inline":
            for child in token.children or ():
                if child.type in ("text", "code_inline", "html_inline"):
                    parts.append(child.content)
                elif child.type in ("softbreak", "hardbreak"):
                    parts.append("\n")
            parts.append("\n")
        elif token.type in ("fence", "code_block", "html_block"):
            parts.append(token.content)
    return "".join(parts)


def make_markdown_it(params):
    from markdown_it import MarkdownIt
    parser = MarkdownIt("commonmark")
    return lambda path: len(markdown_plain_text(parser.parse(read_text(path)))) and 1


def make_markdown_splitter(params):
    from semantic_text_splitter import MarkdownSplitter
    splitter = MarkdownSplitter(params["capacity"]["md"])
    return lambda path: len(splitter.chunks(read_text(path)))


def make_langchain_markdown(params):
    from langchain_text_splitters import MarkdownTextSplitter
    splitter = MarkdownTextSplitter(chunk_size=params["max_tokens"], chunk_overlap=0,
                                    length_function=word_count)
    return lambda path: len(splitter.split_text(read_text(path)))


# runner name -> (input kind, builder); "text" gets [(text, lang)], "files" gets [path]
RUNNERS = {
    "velmora_chunk": ("text", text_runner(make_velmora_chunk)),
    "velmora_boundaries": ("text", text_runner(make_velmora_boundaries)),
    "velmora_files": ("files", build_velmora_files),
    "str_split": ("text", text_runner(make_str_split)),
    "memory_scan": ("text", build_memory_scan),
    "read_decode": ("files", file_runner(make_read_decode)),
    "chonkie_token": ("text", text_runner(make_chonkie_token)),
    "chonkie_sentence": ("text", text_runner(make_chonkie_sentence)),
    "llama_token": ("text", text_runner(make_llama_token)),
    "llama_sentence": ("text", text_runner(make_llama_sentence)),
    "langchain_character": ("text", text_runner(make_langchain_character)),
    "langchain_recursive": ("text", text_runner(make_langchain_recursive)),
    "semchunk": ("text", text_runner(make_semchunk)),
    "sts_chars": ("text", text_runner(make_semantic_text_splitter_chars)),
    "sts_words": ("text", text_runner(make_semantic_text_splitter_words)),
    "icu": ("text", text_runner(make_icu)),
    "blingfire": ("text", text_runner(make_blingfire)),
    "pysbd": ("text", text_runner(make_pysbd)),
    "selectolax": ("files", file_runner(make_selectolax)),
    "html5_parser": ("files", file_runner(make_html5_parser)),
    "beautifulsoup": ("files", file_runner(make_beautifulsoup)),
    "stdlib_html": ("files", file_runner(make_stdlib_html)),
    "markdown_it": ("files", file_runner(make_markdown_it)),
    "markdown_splitter": ("files", file_runner(make_markdown_splitter)),
    "langchain_markdown": ("files", file_runner(make_langchain_markdown)),
}


def peak_rss_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def child_main(spec):
    if spec.get("cpu") is not None:
        os.sched_setaffinity(0, {spec["cpu"]})
    kind, build = RUNNERS[spec["runner"]]
    paths = [str(common.CORPUS / f["path"]) for f in spec["files"]]
    if kind == "text":
        docs = [(read_text(p), f["lang"]) for p, f in zip(paths, spec["files"])]
    else:
        docs = paths
    gc.collect()
    loaded_mb = peak_rss_mb()
    build(docs[:1], spec["params"])()  # warm-up: imports, lazy tables, first-call costs
    run = build(docs, spec["params"])
    times, count = [], 0
    budget_end = time.perf_counter() + spec["budget_seconds"]
    for i in range(spec["reps"]):
        gc.collect()
        start = time.perf_counter()
        count = run()
        elapsed = time.perf_counter() - start
        times.append(elapsed)
        if time.perf_counter() + elapsed > budget_end and len(times) >= spec["min_reps"]:
            break
    print(json.dumps({"times": times, "count": count, "loaded_mb": loaded_mb,
                      "peak_mb": peak_rss_mb()}))


# --- what the parent decides and writes ------------------------------------------------------

def case(task, label, runner, note, package=None, sample_mb=None, env=None, params=None,
         kinds=None, floor=False):
    return {"task": task, "label": label, "runner": runner, "note": note, "package": package,
            "sample_mb": sample_mb, "env": env or {}, "params": params or {}, "kinds": kinds,
            "floor": floor}


def capacities(manifest):
    """Characters per chunk for the character-counting splitters: MAX_TOKENS times the mean
    number of characters per White_Space token of each language (and of the .md set)."""
    totals = {}
    for f in manifest["files"]:
        if f["set"] not in ("txt", "md"):
            continue
        key = f["lang"] if f["set"] == "txt" else "md"
        text = (common.CORPUS / f["path"]).read_text(encoding="utf-8")
        chars, toks = totals.get(key, (0, 0))
        totals[key] = (chars + len(text), toks + common.token_count(text))
    return {key: max(1, round(MAX_TOKENS * chars / max(1, toks)))
            for key, (chars, toks) in totals.items()}


def all_cases(manifest, cpus):
    capacity = capacities(manifest)
    fixed = {"max_tokens": MAX_TOKENS, "strategy": "fixed"}
    sentence = {"max_tokens": MAX_TOKENS, "strategy": "sentence"}
    one_chunk = {"max_tokens": HUGE, "strategy": "fixed"}
    one_worker = {"VELMORA_WORKERS": "1"}
    n = MAX_TOKENS
    cases = [
        # "fixed": consecutive groups of N whitespace tokens
        case("fixed", "velmora", "velmora_chunk", f"chunk(text, {n}): groups of {n} White_Space "
             "tokens, each chunk a Chunk object with text, start, end, index, metadata",
             "velmora", params=fixed),
        case("fixed", "chonkie TokenChunker", "chonkie_token", f"tokenizer=\"word\" (splits on "
             f"' ' only), chunk_size={n}; Chunk objects with offsets", "chonkie", params=fixed),
        case("fixed", "llama-index TokenTextSplitter", "llama_token", f"tokenizer=str.split, "
             f"separator=' ', chunk_size={n}; returns str, rejoins splits", "llama-index-core",
             sample_mb=4, params=fixed),
        case("fixed", "langchain CharacterTextSplitter", "langchain_character",
             f"separator=' ', length_function=len(str.split()), chunk_size={n}; returns str",
             "langchain-text-splitters", params=fixed),
        case("fixed", "floor: str.split()", "str_split", "CPython's str.split() over the same "
             "texts: tokens only, no chunks", floor=True),
        case("fixed", "floor: memory scan", "memory_scan", "bytes.count(b'\\0') over the UTF-8 "
             "bytes: one pass at memory bandwidth", floor=True),
        # "sentence": whole sentences packed up to N tokens
        case("sentence", "velmora", "velmora_chunk", f"chunk(text, {n}, strategy=\"sentence\"): "
             "UAX #29 sentences with the abbreviation rule, packed up to N tokens",
             "velmora", params=sentence),
        case("sentence", "chonkie SentenceChunker", "chonkie_sentence", f"tokenizer=\"word\", "
             f"chunk_size={n}; sentences end at '. ', '! ', '? ', newline (no CJK stops)",
             "chonkie", params=sentence),
        case("sentence", "llama-index SentenceSplitter", "llama_sentence", f"tokenizer=str.split,"
             f" chunk_size={n}; paragraphs, then NLTK Punkt (English model shipped in the "
             "package), then regex, then words", "llama-index-core", sample_mb=4,
             params=sentence),
        case("sentence", "semantic-text-splitter (characters)", "sts_chars", "Unicode sentence "
             f"boundaries (ICU4X) among other levels; capacity in characters = {n} x mean "
             "characters per token of the language", "semantic-text-splitter",
             params={**sentence, "capacity": capacity}),
        case("sentence", "semantic-text-splitter (word callback)", "sts_words", "the same, sized "
             f"by a Python callback len(str.split()) <= {n}", "semantic-text-splitter",
             params=sentence),
        case("sentence", "semchunk", "semchunk", f"token_counter=len(str.split()), chunk_size={n};"
             " splits at newlines, then tabs, then spaces after sentence punctuation, then words",
             "semchunk", params=sentence),
        case("sentence", "langchain RecursiveCharacterTextSplitter", "langchain_recursive",
             f"length_function=len(str.split()), chunk_size={n}; paragraphs, lines, words: no "
             "sentence detection (its sentence splitters need NLTK or spaCy model data)",
             "langchain-text-splitters", params=sentence),
        case("sentence", "floor: str.split()", "str_split", "CPython's str.split()", floor=True),
        # bare sentence boundaries
        case("boundaries", "velmora", "velmora_boundaries", "_velmora.sentence_boundaries: UAX #29"
             " + abbreviation rule; list of (start, end) tuples in characters", "velmora"),
        case("boundaries", "PyICU BreakIterator", "icu", "ICU sentence instance for the "
             "document's locale (en, de, fr, ja, zh_CN); iterates boundary ints (UTF-16 units)",
             "PyICU"),
        case("boundaries", "blingfire", "blingfire", "text_to_sentences_and_offsets: its own "
             "FSM model; also returns the sentences joined by newlines", "blingfire"),
        case("boundaries", "pysbd", "pysbd", "Segmenter(language, clean=False): Golden-Rule "
             "regex cascade per language; returns sentence strs", "pysbd", sample_mb=0.5),
        case("boundaries", "floor: str.split()", "str_split", "CPython's str.split()",
             floor=True),
        # HTML text extraction (files read inside the timed pass)
        case("html", "velmora chunk_files, one chunk per file", "velmora_files",
             f"max_tokens={HUGE}: read, strip script/style, WHATWG parse, join text nodes; "
             "VELMORA_WORKERS=1", "velmora", env=one_worker, params=one_chunk),
        case("html", f"velmora chunk_files, {n}-token chunks", "velmora_files",
             f"the same, then fixed chunks of {n} tokens; VELMORA_WORKERS=1", "velmora",
             env=one_worker, params=fixed),
        case("html", "selectolax (Lexbor)", "selectolax", "LexborHTMLParser, strip_tags(script,"
             " style), root.text(separator=' ')", "selectolax"),
        case("html", "html5-parser (+lxml)", "html5_parser", "parse(treebuilder='lxml'), "
             "strip_elements(script, style), ' '.join(itertext())", "html5-parser"),
        case("html", "BeautifulSoup + html5lib", "beautifulsoup", "BeautifulSoup(html, "
             "'html5lib'), decompose script/style, get_text(' ')", "beautifulsoup4",
             sample_mb=4),
        case("html", "Python html.parser", "stdlib_html", "the corpus's own extractor "
             "(not WHATWG tree construction; no tree)", sample_mb=20),
        case("html", "floor: read + decode", "read_decode", "open, read, bytes.decode('utf-8')",
             floor=True),
        # Markdown
        case("md", "velmora chunk_files, one chunk per file", "velmora_files",
             f"max_tokens={HUGE}: read, drop heading marks, **/__ pairs, link and image syntax;"
             " VELMORA_WORKERS=1", "velmora", env=one_worker, params=one_chunk),
        case("md", f"velmora chunk_files, {n}-token chunks", "velmora_files",
             f"the same, then fixed chunks of {n} tokens; VELMORA_WORKERS=1", "velmora",
             env=one_worker, params=fixed),
        case("md", "markdown-it-py, plain text", "markdown_it", "full CommonMark parse to tokens, "
             "text of inline and code tokens joined", "markdown-it-py", sample_mb=5),
        case("md", "semantic-text-splitter MarkdownSplitter", "markdown_splitter", "CommonMark "
             f"structure-aware chunks, capacity {capacity.get('md')} characters "
             f"(= {n} tokens x mean characters per token)", "semantic-text-splitter",
             params={"capacity": capacity}),
        case("md", "langchain MarkdownTextSplitter", "langchain_markdown", "recursive split at "
             f"Markdown separators, length_function=len(str.split()), chunk_size={n}",
             "langchain-text-splitters", params=fixed),
        case("md", "floor: read + decode", "read_decode", "open, read, bytes.decode('utf-8')",
             floor=True),
    ]
    workers = sorted({w for w in (1, 2, 4, 8, 16, 32, 64, 128) if w <= cpus} | {cpus})
    for strategy in ("fixed", "sentence"):
        for w in workers:
            cases.append(case(f"files_{strategy}", f"velmora, {w} worker{'s' * (w > 1)}",
                              "velmora_files", f"chunk_files(all paths, {n}, "
                              f"strategy=\"{strategy}\"), VELMORA_WORKERS={w}", "velmora",
                              env={"VELMORA_WORKERS": str(w)},
                              params={"max_tokens": n, "strategy": strategy},
                              kinds=("txt", "md", "html")))
        cases.append(case(f"files_{strategy}", "floor: read + decode, 1 thread", "read_decode",
                          "open, read, bytes.decode('utf-8') of every file", floor=True,
                          kinds=("txt", "md", "html")))
    return cases


TASKS = {
    "fixed": ("\"fixed\" chunks of 256 tokens", ("txt",)),
    "sentence": ("\"sentence\" chunks of up to 256 tokens", ("txt",)),
    "boundaries": ("Sentence boundaries", ("txt",)),
    "html": ("HTML text extraction", ("html",)),
    "md": ("Markdown", ("md",)),
    "files_fixed": ("chunk_files over the whole corpus, \"fixed\", by worker count",
                    ("txt", "md", "html")),
    "files_sentence": ("chunk_files over the whole corpus, \"sentence\", by worker count",
                       ("txt", "md", "html")),
}


def run_child(spec, env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    env.setdefault("TOKENIZERS_PARALLELISM", "false")
    try:
        done = subprocess.run([sys.executable, __file__, "--child"], input=json.dumps(spec),
                              capture_output=True, text=True, env=env, timeout=CHILD_TIMEOUT)
    except subprocess.TimeoutExpired:
        return {"error": f"timed out after {CHILD_TIMEOUT} s"}
    lines = done.stdout.strip().splitlines()
    if done.returncode != 0 or not lines:
        tail = (done.stderr.strip().splitlines() or ["exit status %d" % done.returncode])[-1]
        return {"error": tail[:300]}
    return json.loads(lines[-1])


def format_rate(mb_per_s):
    return f"{mb_per_s:,.1f}" if mb_per_s < 100 else f"{mb_per_s:,.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--min-reps", type=int, default=2)
    parser.add_argument("--budget", type=float, default=20.0,
                        help="seconds of timed passes per case after which repetitions stop")
    parser.add_argument("--rounds", type=int, default=3,
                        help="times every case runs, each in a fresh process (default 3)")
    parser.add_argument("--pin-cpu", default="last",
                        help="CPU for the single-threaded cases: a number, 'last' (default) "
                             "or 'none'")
    parser.add_argument("--tasks", default=",".join(TASKS))
    parser.add_argument("--out", type=Path, default=common.RESULTS)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child_main(json.loads(sys.stdin.read()))
        return

    manifest = common.load_manifest()
    cpus = len(os.sched_getaffinity(0))
    chosen = set(args.tasks.split(","))
    # The single-threaded cases all run on one CPU: the virtual CPUs of a shared machine differ
    # in speed by up to half, which would otherwise fall on whichever library drew a slow one.
    pin_cpu = None if args.pin_cpu == "none" else (
        max(os.sched_getaffinity(0)) if args.pin_cpu == "last" else int(args.pin_cpu))
    rows = []
    for c in all_cases(manifest, cpus):
        if c["task"] not in chosen:
            continue
        files = common.sample(common.corpus_files(manifest, c["kinds"] or TASKS[c["task"]][1]),
                              c["sample_mb"])
        spec = {"runner": c["runner"], "files": files, "params": c["params"], "reps": args.reps,
                "min_reps": args.min_reps, "budget_seconds": args.budget,
                "cpu": None if c["task"].startswith("files_") else pin_cpu}
        if c["sample_mb"] is not None:
            # velmora on exactly the same sample, for the ratio
            base = next(v for v in all_cases(manifest, cpus)
                        if v["task"] == c["task"] and v["package"] == "velmora")
            twin = dict(base, label=f"velmora (on the {c['label']} sample)",
                        sample_mb=c["sample_mb"])
            rows.append((twin, files, dict(spec, runner=base["runner"], params=base["params"])))
        rows.append((c, files, spec))

    # Every case runs once per round, in a fresh process each time, so that a passing burst of
    # load on the shared machine does not fall on one library alone.
    outcomes = [[] for _ in rows]
    for round_number in range(1, args.rounds + 1):
        for i, (row_case, row_files, row_spec) in enumerate(rows):
            load = os.getloadavg()[0]
            started = time.perf_counter()
            outcome = run_child(row_spec, row_case["env"])
            outcome["wall_seconds"] = time.perf_counter() - started
            outcome["load_average"] = load
            outcomes[i].append(outcome)
            if "times" in outcome:
                rate = common.total_megabytes(row_files) / statistics.median(outcome["times"])
                status = f"{rate:.1f} MB/s"
            else:
                status = "SKIPPED: " + outcome["error"]
            print(f"[round {round_number}] [{row_case['task']}] {row_case['label']}: {status} "
                  f"({outcome['wall_seconds']:.0f} s)", flush=True)

    results = []
    velmora_by_docs = {}
    for (row_case, row_files, row_spec), runs in zip(rows, outcomes):
        entry = {**{k: row_case[k] for k in ("task", "label", "note", "package", "floor")},
                 "sample_mb": row_case["sample_mb"], "files": len(row_files),
                 "megabytes": common.total_megabytes(row_files),
                 "wall_seconds": sum(r["wall_seconds"] for r in runs),
                 "load_average": [r["load_average"] for r in runs],
                 "version": common.distribution_version(row_case["package"])
                 if row_case["package"] else None, "rounds": runs}
        failed = [r for r in runs if "times" not in r]
        if failed:
            entry["error"] = failed[0]["error"]
        else:
            entry["times"] = [t for r in runs for t in r["times"]]
            entry["count"] = runs[-1]["count"]
            entry["loaded_mb"] = min(r["loaded_mb"] for r in runs)
            entry["peak_mb"] = max(r["peak_mb"] for r in runs)
            entry["median"] = statistics.median(entry["times"])
            entry["mb_per_s"] = entry["megabytes"] / entry["median"]
            if row_case["package"] == "velmora" and row_case["label"].startswith("velmora"):
                key = (row_case["task"], len(row_files), round(entry["megabytes"], 6))
                velmora_by_docs.setdefault(key, entry)
        results.append(entry)

    for entry in results:
        key = (entry["task"], entry["files"], round(entry["megabytes"], 6))
        base = velmora_by_docs.get(key)
        if entry["task"].startswith("files_"):
            base = next((e for e in results if e["task"] == entry["task"]
                         and e["label"] == "velmora, 1 worker" and "median" in e), None)
        if base and "median" in entry:
            entry["ratio"] = entry["median"] / base["median"]
    write_outputs(args.out, manifest, results, chosen, pin_cpu)


def write_outputs(out, manifest, results, chosen, pin_cpu):
    out.mkdir(parents=True, exist_ok=True)
    (out / "throughput.json").write_text(json.dumps(
        {"machine": common.machine_description(), "max_tokens": MAX_TOKENS,
         "results": results}, indent=1))
    sections = [
        "# Throughput",
        "",
        "Generated by `benchmarks/bench_throughput.py` (run via `benchmarks/run`). MB/s is "
        "10^6 bytes of UTF-8 input per second over the median of all timed passes (every case "
        "runs in a fresh process once per round, rounds interleaved); \"time ÷ velmora\" is the "
        "library's median time divided by velmora's on the same documents (above 1: velmora is "
        "faster). Peak RSS is the process's own maximum resident set; \"+ work\" is that peak "
        "minus the resident set after the documents were loaded. Every library runs "
        "single-threaded in a process of its own"
        + (f", pinned to CPU {pin_cpu} (the virtual CPUs of a shared machine differ in speed); "
           "only the chunk_files worker counts use more CPUs." if pin_cpu is not None else "."),
        "",
    ]
    for task, (title, _) in TASKS.items():
        if task not in chosen:
            continue
        rows = []
        for e in (r for r in results if r["task"] == task):
            docs = (f"{e['files']} files, {e['megabytes']:.1f} MB"
                    + (" (sample)" if e["sample_mb"] is not None else ""))
            if "mb_per_s" not in e:
                rows.append([e["label"], e.get("version") or "", e["note"], docs, "skipped: "
                             + e["error"], "", "", "", ""])
                continue
            ratio = f"{e['ratio']:.2f}" if "ratio" in e else ""
            rows.append([e["label"], e.get("version") or "", e["note"], docs,
                         format_rate(e["mb_per_s"]), ratio, f"{e['count']:,}",
                         f"{e['peak_mb']:.0f} (+{e['peak_mb'] - e['loaded_mb']:.0f})",
                         f"{len(e['times'])}"])
        ratio_name = "time ÷ 1 worker" if task.startswith("files_") else "time ÷ velmora"
        loads = [load for r in results if r["task"] == task for load in r["load_average"]]
        sections += [f"## {title}", "",
                     f"Load average of the machine (1 minute) before each case: "
                     f"{min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} CPUs.", "",
                     common.markdown_table(["library", "version", "what it does", "documents",
                                            "MB/s", ratio_name, "items", "peak RSS MB (+ work)",
                                            "passes"], rows),
                     "", f"![{title}]({task}.png)", ""]
        chart(out / f"{task}.png", title, [r for r in results if r["task"] == task])
    sections.append(common.environment_section(manifest, DISTRIBUTIONS))
    (out / "throughput.md").write_text("\n".join(sections) + "\n")


DISTRIBUTIONS = ["velmora", "chonkie", "llama-index-core", "langchain-text-splitters",
                 "semantic-text-splitter", "semchunk", "PyICU", "blingfire", "pysbd",
                 "selectolax", "html5-parser", "lxml", "beautifulsoup4", "html5lib",
                 "markdown-it-py", "matplotlib"]


def chart(path, title, entries):
    try:
        import matplotlib
    except ImportError:
        print(f"matplotlib is not installed: no chart {path.name}", file=sys.stderr)
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    measured = [e for e in entries if "mb_per_s" in e]
    if not measured:
        return
    if title.startswith("chunk_files"):
        workers = [e for e in measured if not e["floor"]]
        if not workers:
            return
        xs = [int(e["label"].split(",")[1].split()[0]) for e in workers]
        ys = [e["mb_per_s"] for e in workers]
        fig, ax = plt.subplots(figsize=(7, 4.2))
        ax.plot(xs, ys, "o-", color="#1f6fb4", label="velmora chunk_files")
        if ys:
            ax.plot(xs, [ys[0] * x for x in xs], "--", color="#999999", label="linear from 1")
        for e in measured:
            if e["floor"]:
                ax.axhline(e["mb_per_s"], color="#c44e52", linestyle=":", label=e["label"])
        ax.set_xscale("log", base=2)
        ax.set_xticks(xs)
        ax.set_xticklabels([str(x) for x in xs])
        ax.set_xlabel("VELMORA_WORKERS")
        ax.set_ylabel("MB/s")
        ax.legend(fontsize=8)
    else:
        measured = sorted(measured, key=lambda e: e["mb_per_s"])
        fig, ax = plt.subplots(figsize=(8, 0.45 * len(measured) + 1.4))
        colors = ["#1f6fb4" if e["label"].startswith("velmora") else
                  "#bbbbbb" if e["floor"] else "#e08a3c" for e in measured]
        labels = [e["label"] + (" (sample)" if e["sample_mb"] is not None
                                and "sample" not in e["label"] else "") for e in measured]
        ax.barh(labels, [e["mb_per_s"] for e in measured], color=colors)
        ax.set_xscale("log")
        ax.set_xlabel("MB/s (log scale), single thread")
        for y, e in enumerate(measured):
            ax.text(e["mb_per_s"] * 1.05, y, format_rate(e["mb_per_s"]), va="center", fontsize=8)
        ax.set_xlim(right=max(e["mb_per_s"] for e in measured) * 4)
        ax.tick_params(axis="y", labelsize=8)
    ax.set_title(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


if __name__ == "__main__":
    main()
