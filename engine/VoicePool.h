#pragma once

#include "Voice.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// The live voices and the storage for their copies of the cut, all allocated before
// the audio thread needs them. Voices are kept oldest first. A trigger that finds 64
// voices sounding releases the oldest releasing one (else the oldest) with the 3 ms
// release and takes one of the spare places; when storage or places run out, the
// oldest fading voice (else the oldest releasing one, else the oldest) ends at once.
// The caller holds the engine's voice lock around every call.
class VoicePool
{
public:
    static constexpr int maxSounding = 64;
    static constexpr int maxVoices = maxSounding + 16; // room for stolen voices to fade
    static constexpr int storageFloats = 3 << 20;      // 12 MB

    VoicePool();

    // Touches every page of the storage so no first write faults on the audio thread.
    void prefault();

    // A new voice with room for inputLength samples (between the interpolator's
    // zeros), or nullptr when inputLength cannot fit at all. The new voice is the newest.
    Voice* start (int inputLength);
    // Where a voice's input goes: inputLength samples, zeros around them already set.
    float* inputOf (Voice& v) { return storage.get() + v.storageOffset + Voice::leadingZeros; }
    // Sets the zeros around the input once it has been written.
    void clearMargins (Voice& v, int inputLength);

    // Ends every voice for which ended() holds, keeping the others' order.
    void removeEnded();
    void clear();

    size_t size() const { return order.size(); }
    bool empty() const { return order.empty(); }
    Voice& front() { return voices[(size_t) order.front()]; }
    Voice& back() { return voices[(size_t) order.back()]; }
    Voice& operator[] (int i) { return voices[(size_t) order[(size_t) i]]; }

    struct iterator
    {
        using iterator_category = std::forward_iterator_tag;
        using value_type = Voice;
        using difference_type = std::ptrdiff_t;
        using pointer = Voice*;
        using reference = Voice&;

        VoicePool* pool;
        size_t i;
        Voice& operator*() const { return (*pool)[(int) i]; }
        Voice* operator->() const { return &(*pool)[(int) i]; }
        iterator& operator++() { ++i; return *this; }
        iterator operator++ (int) { auto old = *this; ++i; return old; }
        bool operator== (const iterator& other) const { return i == other.i; }
        bool operator!= (const iterator& other) const { return i != other.i; }
    };
    iterator begin() { return { this, 0 }; }
    iterator end() { return { this, order.size() }; }

private:
    // Index in order of the voice to end at once for room, or -1 when none sound.
    int victim (bool fadingOnly, bool releasingOnly) const;
    void removeAt (int orderIndex);
    // The offset of a free run of size floats, or -1.
    int findStorage (int size) const;

    std::vector<Voice> voices;  // maxVoices places
    std::vector<int> order;     // places in use, oldest first
    std::vector<int> freePlaces;
    std::unique_ptr<float[]> storage;
    std::uint64_t started = 0;
    bool prefaulted = false;
};
