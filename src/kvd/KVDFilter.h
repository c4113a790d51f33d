// An in-place byte filter that enciphers or deciphers the ranges of one
// image. It keeps state from call to call, so one object serves one open or
// one write, and a range gives the same bytes in one call or in pieces.
#pragma once

class KVDFilter {
public:
    virtual ~KVDFilter() {}
    virtual void Apply(unsigned char* data, unsigned size) = 0;
};
