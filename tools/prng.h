#ifndef ORVINDEL_TOOLS_PRNG_H
#define ORVINDEL_TOOLS_PRNG_H

#include <QtGlobal>

#include <vector>

// A small pseudo-random generator (SplitMix64) with a fixed seed, so that the demo
// files come out byte for byte the same on every machine and every run.
class Prng
{
public:
    explicit Prng(quint64 seed) : state(seed) {}

    quint32 next()
    {
        state += 0x9e3779b97f4a7c15ull;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return quint32((z ^ (z >> 31)) >> 32);
    }
    // A number from 0 to n - 1, for n > 0.
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint64 state;
};

// Smooth integer noise from 0 to 255 over the island canvas: random values at the
// corners of cells of `cell` x `cell` tiles, blended linearly in between. Integer
// arithmetic keeps it identical on every platform.
class ValueNoise
{
public:
    ValueNoise(quint64 seed, int cellSide) : cell(cellSide), span(200 / cellSide + 2)
    {
        Prng prng(seed);
        lattice.resize(std::size_t(span * span));
        for (int &value : lattice)
            value = prng.below(256);
    }

    // For 0 <= u, v < 200.
    int at(int u, int v) const
    {
        const int gu = u / cell, gv = v / cell, fu = u % cell, fv = v % cell;
        const int a = corner(gu, gv), b = corner(gu + 1, gv);
        const int c = corner(gu, gv + 1), d = corner(gu + 1, gv + 1);
        const int top = a * (cell - fu) + b * fu;
        const int bottom = c * (cell - fu) + d * fu;
        return (top * (cell - fv) + bottom * fv) / (cell * cell);
    }

private:
    int corner(int gu, int gv) const { return lattice[std::size_t(gv * span + gu)]; }

    int cell;
    int span;
    std::vector<int> lattice;
};

#endif
