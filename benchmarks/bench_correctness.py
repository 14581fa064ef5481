#!/usr/bin/env python3
"""Where chunks end, checked against velmora's own sentence detection.

The oracle is velmora._velmora.sentence_boundaries (UAX #29 sentence boundaries with
velmora's abbreviation rule). Over the .txt set of the corpus, for velmora and for each peer
chunker that applies, it counts:

  - the share of chunks that end on a sentence end (the end of an oracle sentence, with or
    without the sentence's trailing White_Space), and the mid-sentence ends that no
    over-long sentence forces (the sentence that was cut holds at most max_tokens - overlap
    tokens, so a chunk of its own would have held it whole);
  - chunks holding more than max_tokens White_Space tokens (velmora's token; the peers
    count their own kind of word, see the notes);
  - chunks whose text is not source[start:end], for libraries that report offsets;
  - documents whose non-White_Space characters, read through the chunks in order, are not
    the document's own (lost or repeated text; only for overlap 0).

It also checks chunk_files on the corpus files (offsets, indexes, metadata, limits, and for
.txt files equality with chunk()), and how often the peers' sentence detectors agree with
the oracle. Usage: benchmarks/.venv/bin/python benchmarks/bench_correctness.py
"""

import argparse
import bisect
import json
import logging
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench_common as common  # noqa: E402

CONFIGS = [(256, 0), (64, 16)]
PYSBD_SAMPLE_MB = 0.5


def word_count(text):
    return len(text.split())


# --- chunkers: each returns [(text, start or None, end or None)] -------------------------------

def velmora_chunker(strategy):
    import velmora

    def make(max_tokens, overlap, lang_capacity):
        return lambda text, lang: [(c.text, c.start, c.end)
                                   for c in velmora.chunk(text, max_tokens, overlap, strategy)]
    return make


def chonkie_chunker(kind):
    def make(max_tokens, overlap, lang_capacity):
        import chonkie
        cls = chonkie.TokenChunker if kind == "token" else chonkie.SentenceChunker
        chunker = cls(tokenizer="word", chunk_size=max_tokens, chunk_overlap=overlap)
        return lambda text, lang: [(c.text, c.start_index, c.end_index)
                                   for c in chunker.chunk(text)]
    return make


def llama_chunker(kind):
    def make(max_tokens, overlap, lang_capacity):
        from llama_index.core.node_parser import SentenceSplitter, TokenTextSplitter
        if kind == "token":
            splitter = TokenTextSplitter(chunk_size=max_tokens, chunk_overlap=overlap,
                                         separator=" ", tokenizer=str.split)
        else:
            splitter = SentenceSplitter(chunk_size=max_tokens, chunk_overlap=overlap,
                                        tokenizer=str.split)
        return lambda text, lang: [(t, None, None) for t in splitter.split_text(text)]
    return make


def langchain_chunker(kind):
    def make(max_tokens, overlap, lang_capacity):
        from langchain_text_splitters import CharacterTextSplitter, RecursiveCharacterTextSplitter
        if kind == "character":
            splitter = CharacterTextSplitter(separator=" ", chunk_size=max_tokens,
                                             chunk_overlap=overlap, length_function=word_count,
                                             add_start_index=True)
        else:
            splitter = RecursiveCharacterTextSplitter(chunk_size=max_tokens,
                                                      chunk_overlap=overlap,
                                                      length_function=word_count,
                                                      add_start_index=True)

        def run(text, lang):
            out = []
            for doc in splitter.create_documents([text]):
                start = doc.metadata.get("start_index", -1)
                out.append((doc.page_content, start if start >= 0 else None,
                            start + len(doc.page_content) if start >= 0 else None))
            return out
        return run
    return make


def semchunk_chunker(max_tokens, overlap, lang_capacity):
    import semchunk
    chunker = semchunk.chunkerify(word_count, max_tokens)

    def run(text, lang):
        if overlap:
            chunks, offsets = chunker(text, offsets=True, overlap=overlap)
        else:
            chunks, offsets = chunker(text, offsets=True)
        return [(c, s, e) for c, (s, e) in zip(chunks, offsets)]
    return run


def sts_chunker(kind):
    def make(max_tokens, overlap, lang_capacity):
        from semantic_text_splitter import TextSplitter
        if kind == "words":
            splitters = {None: TextSplitter.from_callback(word_count, max_tokens, overlap=overlap)}
        else:
            splitters = {lang: TextSplitter(round(cap * max_tokens),
                                            overlap=round(cap * overlap))
                         for lang, cap in lang_capacity.items()}

        def run(text, lang):
            splitter = splitters.get(lang) or splitters[None]
            return [(c, s, s + len(c)) for s, c in splitter.chunk_indices(text)]
        return run
    return make


# label, library, strategy table, maker, note
CHUNKERS = [
    ("velmora", "velmora", "sentence", velmora_chunker("sentence"), "strategy=\"sentence\""),
    ("chonkie SentenceChunker", "chonkie", "sentence", chonkie_chunker("sentence"),
     "word = run between ' ' characters"),
    ("llama-index SentenceSplitter", "llama-index-core", "sentence", llama_chunker("sentence"),
     "tokenizer=str.split; no offsets: chunks located by str.find"),
    ("semantic-text-splitter (characters)", "semantic-text-splitter", "sentence",
     sts_chunker("chars"), "capacity in characters, not tokens"),
    ("semantic-text-splitter (word callback)", "semantic-text-splitter", "sentence",
     sts_chunker("words"), "len(str.split()) callback"),
    ("semchunk", "semchunk", "sentence", semchunk_chunker, "len(str.split()) counter"),
    ("langchain RecursiveCharacterTextSplitter", "langchain-text-splitters", "sentence",
     langchain_chunker("recursive"), "no sentence detection; start_index found by str.find"),
    ("velmora", "velmora", "fixed", velmora_chunker("fixed"), "strategy=\"fixed\""),
    ("chonkie TokenChunker", "chonkie", "fixed", chonkie_chunker("token"),
     "word = run between ' ' characters"),
    ("llama-index TokenTextSplitter", "llama-index-core", "fixed", llama_chunker("token"),
     "tokenizer=str.split; no offsets: chunks located by str.find"),
    ("langchain CharacterTextSplitter", "langchain-text-splitters", "fixed",
     langchain_chunker("character"), "splits at ' ' only; start_index found by str.find"),
]


# --- the oracle ----------------------------------------------------------------------------

class Oracle:
    """The sentences of one text: their ends (raw and without trailing White_Space) and
    each sentence's own token count."""

    def __init__(self, text):
        from velmora import _velmora
        self.spans = _velmora.sentence_boundaries(text)
        self.starts = [s for s, _ in self.spans]
        self.ends = set()
        self.token_counts = []
        for start, end in self.spans:
            piece = text[start:end]
            self.ends.add(end)
            self.ends.add(start + len(common.rstrip_white_space(piece)))
            self.token_counts.append(common.token_count(piece))

    def sentence_at(self, offset):
        """Index of the sentence holding the character just before offset."""
        return max(0, bisect.bisect_right(self.starts, offset - 1) - 1)


def locate(text, chunks):
    """Offsets for chunks that come without them: each chunk's text searched from the start
    of the chunk before it (chunks come in order and may overlap)."""
    located, cursor = [], 0
    for chunk_text, start, end in chunks:
        if start is None:
            found = text.find(chunk_text, cursor)
            if found < 0:
                located.append((chunk_text, None, None, False))
                continue
            start, end = found, found + len(chunk_text)
            cursor = found
            located.append((chunk_text, start, end, False))
        else:
            cursor = start
            located.append((chunk_text, start, end, True))
    return located


def non_white_space(text):
    return "".join(common.tokens(text))


def check_chunker(label, maker, docs, max_tokens, overlap, lang_capacity):
    run = maker(max_tokens, overlap, lang_capacity)
    step = max_tokens - overlap
    stats = {"chunks": 0, "located": 0, "on_sentence_end": 0, "needless_cuts": 0,
             "forced_cuts": 0, "over_limit": 0, "max_tokens_seen": 0, "slice_mismatch": 0,
             "own_offsets": 0, "unlocated": 0, "docs_text_changed": 0, "short_groups": 0,
             "seconds": 0.0}
    started = time.perf_counter()
    for text, lang, oracle in docs:
        chunks = locate(text, run(text, lang))
        if overlap == 0 and non_white_space("".join(c[0] for c in chunks)) != non_white_space(text):
            stats["docs_text_changed"] += 1
        for i, (chunk_text, start, end, own) in enumerate(chunks):
            stats["chunks"] += 1
            count = common.token_count(chunk_text)
            stats["max_tokens_seen"] = max(stats["max_tokens_seen"], count)
            if count > max_tokens:
                stats["over_limit"] += 1
            if overlap == 0 and i + 1 < len(chunks) and count < max_tokens:
                stats["short_groups"] += 1
            if start is None:
                stats["unlocated"] += 1
                continue
            stats["located"] += 1
            if own:
                stats["own_offsets"] += 1
                if text[start:end] != chunk_text:
                    stats["slice_mismatch"] += 1
            if end in oracle.ends:
                stats["on_sentence_end"] += 1
            elif oracle.token_counts[oracle.sentence_at(end)] <= step:
                stats["needless_cuts"] += 1
            else:
                stats["forced_cuts"] += 1
    stats["seconds"] = time.perf_counter() - started
    return stats


# --- chunk_files ---------------------------------------------------------------------------

def check_chunk_files(manifest, max_tokens, overlap):
    import velmora
    chunk_files = getattr(velmora, "chunk_files", None)
    if chunk_files is None:
        from velmora import _velmora
        chunk_files = _velmora.chunk_files
    rows = []
    for kind in ("txt", "md", "html"):
        files = common.corpus_files(manifest, (kind,))
        paths = [str(common.CORPUS / f["path"]) for f in files]
        problems = {"chunks": 0, "bad_offsets": 0, "bad_index_or_metadata": 0, "over_limit": 0,
                    "differs_from_chunk": 0}
        try:
            chunks = chunk_files(paths, max_tokens, overlap, "sentence")
        except BaseException as error:  # reported, not hidden: the table says what failed
            if isinstance(error, (KeyboardInterrupt, SystemExit)):
                raise
            rows.append((kind, f"{type(error).__name__}: {error}", problems))
            continue
        by_file = {}
        for c in chunks:
            by_file.setdefault(c.metadata["source_file"], []).append(c)
        for path in paths:
            own = by_file.get(path, [])
            problems["chunks"] += len(own)
            previous_end = -1
            for i, c in enumerate(own):
                if len(c.text) != c.end - c.start or c.end <= previous_end or c.start < 0:
                    problems["bad_offsets"] += 1
                previous_end = c.end
                if (c.index != i or c.metadata["total_chunks"] != len(own)
                        or c.metadata["strategy_used"] != "sentence"):
                    problems["bad_index_or_metadata"] += 1
                if common.token_count(c.text) > max_tokens:
                    problems["over_limit"] += 1
            if kind == "txt":
                text = Path(path).read_text(encoding="utf-8")
                if text.startswith("\ufeff"):
                    text = text[1:]
                expected = [(c.text, c.start, c.end)
                            for c in velmora.chunk(text, max_tokens, overlap, "sentence")]
                if expected != [(c.text, c.start, c.end) for c in own]:
                    problems["differs_from_chunk"] += 1
        unknown = set(by_file) - set(paths)
        rows.append((kind, "ok" if not unknown else f"{len(unknown)} unknown source_file values",
                     problems))
    return rows


# --- sentence detectors against the oracle ---------------------------------------------------

def utf16_to_char(text):
    """Map from UTF-16 code-unit offsets to character offsets (identity without astral chars)."""
    if all(ord(ch) < 0x10000 for ch in text):
        return lambda unit: unit
    table, unit = {}, 0
    for i, ch in enumerate(text):
        table[unit] = i
        unit += 2 if ord(ch) >= 0x10000 else 1
    table[unit] = len(text)
    return lambda u: table[u]


def trimmed_ends(text, spans):
    """Inner sentence ends without trailing White_Space (the text's own end excluded)."""
    ends = set()
    for start, end in spans:
        trimmed = start + len(common.rstrip_white_space(text[start:end]))
        if trimmed > start and trimmed < len(common.rstrip_white_space(text)):
            ends.add(trimmed)
    return ends


def detector_spans(name, text, lang):
    if name == "PyICU BreakIterator":
        import icu
        locale = {"zh-cn": "zh_CN"}.get(lang, lang)
        iterator = icu.BreakIterator.createSentenceInstance(icu.Locale(locale))
        iterator.setText(text)
        to_char = utf16_to_char(text)
        cuts = [0] + [to_char(b) for b in iterator]
        return list(zip(cuts, cuts[1:]))
    if name == "blingfire":
        import blingfire
        return blingfire.text_to_sentences_and_offsets(text)[1]
    if name == "pysbd":
        import pysbd
        language = {"zh-cn": "zh"}.get(lang, lang)
        segmenter = pysbd.Segmenter(language=language, clean=False, char_span=True)
        return [(s.start, s.end) for s in segmenter.segment(text)]
    raise ValueError(name)


DETECTORS = [("PyICU BreakIterator", "PyICU", None), ("blingfire", "blingfire", None),
             ("pysbd", "pysbd", PYSBD_SAMPLE_MB)]


def check_detectors(docs_by_file):
    rows = []
    for name, package, sample_mb in DETECTORS:
        files = common.sample([f for f, _ in docs_by_file], sample_mb)
        chosen = {f["path"] for f in files}
        agree = found = expected = 0
        per_lang = {}
        try:
            for f, (text, lang, oracle) in docs_by_file:
                if f["path"] not in chosen:
                    continue
                theirs = trimmed_ends(text, detector_spans(name, text, lang))
                ours = trimmed_ends(text, oracle.spans)
                both = len(theirs & ours)
                agree += both
                found += len(theirs)
                expected += len(ours)
                entry = per_lang.setdefault(lang, [0, 0, 0])
                entry[0] += both
                entry[1] += len(theirs)
                entry[2] += len(ours)
        except Exception as error:
            rows.append((name, package, f"skipped: {type(error).__name__}: {error}", {}, 0))
            continue
        rows.append((name, package, (agree, found, expected), per_lang,
                     common.total_megabytes(files)))
    return rows


# --- output --------------------------------------------------------------------------------

def percent(part, whole):
    return f"{100 * part / whole:.1f}%" if whole else "n/a"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=common.RESULTS)
    args = parser.parse_args()
    logging.disable(logging.WARNING)  # the splitters' "chunk longer than" notices; counted below
    manifest = common.load_manifest()
    files = common.corpus_files(manifest, ("txt",))
    docs_by_file = []
    for f in files:
        text = (common.CORPUS / f["path"]).read_text(encoding="utf-8")
        docs_by_file.append((f, (text, f["lang"], Oracle(text))))
    docs = [d for _, d in docs_by_file]
    lang_capacity = {}
    for text, lang, _ in docs:
        chars, toks = lang_capacity.get(lang, (0, 0))
        lang_capacity[lang] = (chars + len(text), toks + common.token_count(text))
    lang_capacity = {lang: chars / max(1, toks) for lang, (chars, toks) in lang_capacity.items()}

    results = []
    for strategy in ("sentence", "fixed"):
        for max_tokens, overlap in CONFIGS:
            for label, package, table, maker, note in CHUNKERS:
                if table != strategy:
                    continue
                try:
                    stats = check_chunker(label, maker, docs, max_tokens, overlap, lang_capacity)
                    error = None
                except BaseException as exc:  # a library that fails is reported and skipped
                    if isinstance(exc, (KeyboardInterrupt, SystemExit)):
                        raise
                    stats, error = None, f"{type(exc).__name__}: {exc}"[:200]
                results.append({"table": strategy, "label": label, "package": package,
                                "note": note, "max_tokens": max_tokens, "overlap": overlap,
                                "stats": stats, "error": error})
                print(f"[{strategy} {max_tokens}/{overlap}] {label}: "
                      + (error or f"{percent(stats['on_sentence_end'], stats['located'])} on "
                         f"sentence ends, {stats['over_limit']} over, "
                         f"{stats['slice_mismatch']} slice mismatches"), flush=True)

    files_rows = check_chunk_files(manifest, 64, 16)
    detector_rows = check_detectors(docs_by_file)
    write_outputs(args.out, manifest, docs, results, files_rows, detector_rows)


def write_outputs(out, manifest, docs, results, files_rows, detector_rows):
    out.mkdir(parents=True, exist_ok=True)
    megabytes = sum(len(t.encode("utf-8")) for t, _, _ in docs) / 1e6
    sentences = sum(len(o.spans) for _, _, o in docs)
    lines = [
        "# Correctness of chunk ends",
        "",
        "Generated by `benchmarks/bench_correctness.py` (run via `benchmarks/run`) over the .txt "
        f"set: {len(docs)} documents, {megabytes:.1f} MB, {sentences:,} sentences by the oracle "
        "`velmora._velmora.sentence_boundaries` (UAX #29 + velmora's abbreviation rule). The "
        "oracle is velmora's own definition of a sentence, so peers that split differently "
        "(by lines, by '. ', by a trained model) score lower without being wrong by their own "
        "rules; the columns on limits, offsets and lost text need no oracle.",
        "",
        "Columns: *on sentence end* = share of the chunks (with known offsets) whose end is "
        "the end of an oracle sentence, before or after its trailing White_Space; *needless "
        "cuts* = chunk ends inside a sentence of at most max_tokens − overlap tokens; "
        "*forced cuts* = ends inside a longer sentence; *over max* = chunks of more than "
        "max_tokens White_Space tokens (largest seen in brackets); *slice ≠ text* = chunks "
        "whose text is not source[start:end], of those with the library's own offsets; "
        "*docs changed* = documents whose non-White_Space characters, read through the "
        "chunks, differ from the document's (overlap 0 only); *short* = fixed-size chunks "
        "before a document's last with fewer than max_tokens tokens (overlap 0 only).",
        "",
    ]
    for table, title in (("sentence", "Sentence chunkers"), ("fixed", "Fixed-size chunkers")):
        rows = []
        for r in (r for r in results if r["table"] == table):
            config = f"{r['max_tokens']}/{r['overlap']}"
            version = common.distribution_version(r["package"]) or ""
            if r["stats"] is None:
                rows.append([r["label"], version, config, "skipped: " + r["error"]] + [""] * 7)
                continue
            s = r["stats"]
            offsets = (f"{s['slice_mismatch']} of {s['own_offsets']}" if s["own_offsets"]
                       else "no offsets")
            if s["unlocated"]:
                offsets += f"; {s['unlocated']} not found verbatim"
            rows.append([
                r["label"], version, config, f"{s['chunks']:,}",
                percent(s["on_sentence_end"], s["located"]), f"{s['needless_cuts']:,}",
                f"{s['forced_cuts']:,}", f"{s['over_limit']:,} ({s['max_tokens_seen']})",
                offsets, str(s["docs_text_changed"]) if r["overlap"] == 0 else "",
                f"{s['short_groups']:,}" if r["overlap"] == 0 and table == "fixed" else "",
            ])
        lines += [f"## {title}", "", common.markdown_table(
            ["library", "version", "max/overlap", "chunks", "on sentence end", "needless cuts",
             "forced cuts", "over max", "slice ≠ text", "docs changed", "short"], rows), ""]
        notes = sorted({(r["label"], r["note"]) for r in results if r["table"] == table})
        lines += [f"- {label}: {note}" for label, note in notes] + [""]
    lines += ["![chunks ending on a sentence end](correctness.png)", ""]

    lines += ["## chunk_files on the corpus files (\"sentence\", 64/16)", "",
              "Per file: len(text) = end − start, ends ascending, index 0..n−1, total_chunks and "
              "strategy_used right, no chunk over 64 tokens; for .txt files, the same chunks as "
              "chunk() of the file's text.", ""]
    rows = [[kind, status, f"{p['chunks']:,}", p["bad_offsets"], p["bad_index_or_metadata"],
             p["over_limit"], p["differs_from_chunk"] if kind == "txt" else ""]
            for kind, status, p in files_rows]
    lines += [common.markdown_table(["set", "call", "chunks", "bad offsets",
                                     "bad index/metadata", "over max", "files ≠ chunk()"],
                                    rows), ""]

    lines += ["## Sentence detectors against the oracle", "",
              "Inner sentence ends (trailing White_Space dropped, the text's end left out). "
              "*Agreement* = ends both place; precision = agreement ÷ the detector's ends; "
              "recall = agreement ÷ the oracle's ends.", ""]
    rows = []
    for name, package, counts, per_lang, mb in detector_rows:
        version = common.distribution_version(package) or ""
        if isinstance(counts, str):
            rows.append([name, version, counts, "", "", ""])
            continue
        agree, found, expected = counts
        langs = ", ".join(f"{lang} {percent(a, f)}/{percent(a, e)}"
                          for lang, (a, f, e) in sorted(per_lang.items()))
        rows.append([name, version, f"{mb:.1f} MB", percent(agree, found),
                     percent(agree, expected), langs])
    lines += [common.markdown_table(["detector", "version", "documents", "precision", "recall",
                                     "per language (precision/recall)"], rows), ""]
    lines.append(common.environment_section(manifest, ["velmora", "chonkie", "llama-index-core",
                                                       "langchain-text-splitters",
                                                       "semantic-text-splitter", "semchunk",
                                                       "PyICU", "blingfire", "pysbd"]))
    (out / "correctness.md").write_text("\n".join(lines) + "\n")
    (out / "correctness.json").write_text(json.dumps(
        {"results": results, "chunk_files": files_rows,
         "detectors": [(n, p, c, l, m) for n, p, c, l, m in detector_rows]}, indent=1))
    chart(out / "correctness.png", results)


def chart(path, results):
    try:
        import matplotlib
    except ImportError:
        print(f"matplotlib is not installed: no chart {path.name}", file=sys.stderr)
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = [r for r in results if r["table"] == "sentence" and r["stats"]
            and r["stats"]["located"]]
    if not rows:
        return
    configs = sorted({(r["max_tokens"], r["overlap"]) for r in rows}, reverse=True)
    labels = list(dict.fromkeys(r["label"] for r in rows))
    fig, ax = plt.subplots(figsize=(8, 0.6 * len(labels) + 1.5))
    height = 0.8 / len(configs)
    for k, config in enumerate(configs):
        values = []
        for label in labels:
            match = [r for r in rows if r["label"] == label
                     and (r["max_tokens"], r["overlap"]) == config]
            s = match[0]["stats"] if match else None
            values.append(100 * s["on_sentence_end"] / s["located"] if s else 0)
        ys = [i + k * height for i in range(len(labels))]
        ax.barh(ys, values, height=height, label=f"max_tokens {config[0]}, overlap {config[1]}",
                color=["#1f6fb4", "#8fb8de"][k % 2])
        for y, v in zip(ys, values):
            ax.text(v + 0.5, y, f"{v:.1f}%", va="center", fontsize=7)
    ax.set_yticks([i + height * (len(configs) - 1) / 2 for i in range(len(labels))])
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()
    ax.set_xlim(0, 110)
    ax.set_xlabel("chunks ending on a sentence end of the oracle (%)")
    ax.set_title("Sentence chunkers: chunk ends on sentence ends", fontsize=10)
    ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


if __name__ == "__main__":
    main()
