// Locates a block read from an archive in the host's own buffer, so that a
// host callback only ever receives bytes that lie wholly inside that buffer.
#pragma once

// An archive opened over buffer with a private copy of its first copySize
// bytes (the image part) yields blocks either in buffer itself (streams) or
// in the copy (bstreams, which no filter touches, so the copy holds them
// byte for byte as the buffer does). Returns where the block's blockSize
// bytes lie in buffer, or null when they do not lie wholly inside it.
unsigned char* locateCallerBlock(unsigned char* buffer, unsigned bufferSize,
                                 const unsigned char* copy, unsigned copySize,
                                 const unsigned char* block, unsigned blockSize);
