/*
 * Hands out voices from a fixed set of places, giving each a run of samples in one shared block. A
 * place is either in order, which lists voices from oldest to newest, or in freePlaces. start()
 * makes room by stealing or dropping voices, and removeEnded() returns finished places for reuse.
 */
#include "VoicePool.h"

#include <algorithm>
#include <cstring>

VoicePool::VoicePool()
    : voices ((size_t) maxVoices), storage (new float[(size_t) storageFloats])
{
    order.reserve ((size_t) maxVoices);
    freePlaces.reserve ((size_t) maxVoices);
    for (int i = maxVoices; --i >= 0;)
        freePlaces.push_back (i);
}

void VoicePool::prefault()
{
    // Once only: later calls would clear the input of voices still sounding.
    if (prefaulted)
        return;
    prefaulted = true;
    std::memset (storage.get(), 0, sizeof (float) * (size_t) storageFloats);
}

// Finds the oldest voice that meets the flags; with both false, simply the oldest.
int VoicePool::victim (bool fadingOnly, bool releasingOnly) const
{
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& v = voices[(size_t) order[i]];
        if ((! fadingOnly || v.stolen) && (! releasingOnly || v.releasing))
            return (int) i;
    }
    return -1;
}

void VoicePool::removeAt (int orderIndex)
{
    freePlaces.push_back (order[(size_t) orderIndex]);
    order.erase (order.begin() + orderIndex);
}

// Takes the first gap that fits. With runs 0 to 100 and 150 to 300, size 40 goes to 100, while
// size 60 goes to 300 if the block has room.
int VoicePool::findStorage (int size) const
{
    // The runs in use, by offset; the voices are few, so a small sort is enough.
    int offsets[maxVoices], ends[maxVoices];
    int n = 0;
    for (int place : order)
    {
        const auto& v = voices[(size_t) place];
        int k = n++;
        for (; k > 0 && offsets[k - 1] > v.storageOffset; --k)
        {
            offsets[k] = offsets[k - 1];
            ends[k] = ends[k - 1];
        }
        offsets[k] = v.storageOffset;
        ends[k] = v.storageOffset + v.storageSize;
    }
    int from = 0;
    for (int k = 0; k < n; ++k)
    {
        if (offsets[k] - from >= size)
            return from;
        from = std::max (from, ends[k]);
    }
    return storageFloats - from >= size ? from : -1;
}

Voice* VoicePool::start (int inputLength)
{
    const int size = inputLength + Voice::leadingZeros + Voice::trailingZeros;
    if (inputLength < 0 || size > storageFloats)
        return nullptr;

    int sounding = 0;
    for (int place : order)
        sounding += voices[(size_t) place].stolen ? 0 : 1;
    // At the limit a voice is only marked, so it can fade out; one already releasing is preferred
    // over the oldest.
    if (sounding >= maxSounding)
    {
        int i = -1;
        for (size_t k = 0; k < order.size() && i < 0; ++k)
            if (! voices[(size_t) order[k]].stolen && voices[(size_t) order[k]].releasing)
                i = (int) k;
        for (size_t k = 0; k < order.size() && i < 0; ++k)
            if (! voices[(size_t) order[k]].stolen)
                i = (int) k;
        auto& v = voices[(size_t) order[(size_t) i]];
        v.stolen = true;
        v.releasing = true;
    }

    int offset = freePlaces.empty() ? -1 : findStorage (size);
    // Here voices are cut at once: fading ones first, then releasing ones, then the oldest. Each
    // removal also frees a place, so freePlaces is not empty below.
    while (offset < 0)
    {
        int i = victim (true, false);
        if (i < 0)
            i = victim (false, true);
        if (i < 0)
            i = victim (false, false);
        if (i < 0)
            return nullptr;
        removeAt (i);
        offset = findStorage (size);
    }

    const int place = freePlaces.back();
    freePlaces.pop_back();
    order.push_back (place);
    auto& v = voices[(size_t) place];
    v = Voice();
    v.storageOffset = offset;
    v.storageSize = size;
    v.startOrder = ++started;
    v.input = inputOf (v);
    v.inputLength = inputLength;
    return &v;
}

// Reused storage still holds an earlier voice's samples. inputLength must not exceed the length
// given to start(), or the zeros run into the next voice's storage.
void VoicePool::clearMargins (Voice& v, int inputLength)
{
    float* x = inputOf (v);
    std::fill (x - Voice::leadingZeros, x, 0.0f);
    std::fill (x + inputLength, x + inputLength + Voice::trailingZeros, 0.0f);
}

void VoicePool::removeEnded()
{
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (voices[(size_t) order[i]].ended())
            freePlaces.push_back (order[i]);
        else
            order[kept++] = order[i];
    }
    // The survivors keep their age order, which the choice of victims relies on.
    order.resize (kept);
}

void VoicePool::clear()
{
    for (int place : order)
        freePlaces.push_back (place);
    order.clear();
}
