"""How long small chunk_files calls take while a large one runs, as a user of the package sees it.

A large call over many files of the same size (few chunks: "sentence" and no token limit to speak
of, so that its time is the pool's work and not the making of Chunk objects) runs in a thread of
its own; the main thread meanwhile makes small calls of one kind back to back until the large one
ends. Every kind runs for a few such rounds; each round prints the worst small call, the number
of small calls and the large call's time.

    python benchmarks/bench_small_calls.py [--files 3000] [--kib 112] [--repeat 20] [--rounds 5]

The large call's results take about files x repeat x kib of memory twice over (the native chunks
and their Python strings): lower --repeat on a small machine. VELMORA_WORKERS sets the pool size.
"""

import argparse
import tempfile
import threading
import time
from pathlib import Path

import velmora


def write_files(directory, prefix, count, text):
    paths = []
    for i in range(count):
        path = directory / f"{prefix}{i}.txt"
        path.write_text(text)
        paths.append(str(path))
    return paths


def one_round(large_paths, small_paths):
    """Runs the large call beside back-to-back small calls; returns (worst small, count, large)."""
    large_seconds = []

    def large_call():
        start = time.perf_counter()
        velmora.chunk_files(large_paths, 10**9, strategy="sentence")
        large_seconds.append(time.perf_counter() - start)

    thread = threading.Thread(target=large_call)
    thread.start()
    worst, count = 0.0, 0
    while thread.is_alive():
        start = time.perf_counter()
        velmora.chunk_files(small_paths, 64)
        worst = max(worst, time.perf_counter() - start)
        count += 1
    thread.join()
    return worst, count, large_seconds[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=3000, help="distinct files of the large call")
    parser.add_argument("--kib", type=int, default=112, help="size of each of them")
    parser.add_argument("--repeat", type=int, default=20, help="how often the large call names each")
    parser.add_argument("--rounds", type=int, default=5, help="large calls per kind of small call")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="velmora-small-calls-") as name:
        directory = Path(name)
        sentence = "lorem ipsum dolor sit amet. "
        text = sentence * (args.kib * 1024 // len(sentence))
        paths = write_files(directory, "large", args.files, text)
        small_2kib = write_files(directory, "small", 2, sentence * (2048 // len(sentence)))
        large_paths = paths * args.repeat
        kinds = [
            (f"8 paths of {args.kib} KiB", paths[:8]),
            (f"2 paths of {args.kib} KiB", paths[:2]),
            ("2 paths of 2 KiB", small_2kib),
            (f"1 path of {args.kib} KiB", paths[:1]),
        ]
        velmora.chunk_files(paths, 10**9, strategy="sentence")  # starts the pool, fills the page cache
        print(f"large call: {len(large_paths)} paths of {args.kib} KiB, \"sentence\", 10**9 tokens; "
              f"small calls: 64 tokens")
        print(f"{'small call':<22} {'round':>5} {'calls':>7} {'worst ms':>10} {'large ms':>10}")
        for label, small_paths in kinds:
            for round_number in range(1, args.rounds + 1):
                worst, count, large = one_round(large_paths, small_paths)
                print(f"{label:<22} {round_number:>5} {count:>7} {worst * 1e3:>10.1f} {large * 1e3:>10.1f}",
                      flush=True)


if __name__ == "__main__":
    main()
