"""Cut documents into chunks of bounded token count.

A token is a maximal run of characters that are not Unicode White_Space. The text work runs in
native code with the interpreter lock released.
"""

from ._velmora import Chunk, chunk, chunk_files

__all__ = ["Chunk", "chunk", "chunk_files"]
__version__ = "0.1.0"
