#pragma once
// How many users carry MARK_ON and how many MARK_CHANGED: one pass over the mark table, eight
// entries at a time, so a count of a million marks costs a fraction of a millisecond.

struct MarkCounts {
    long marked = 0;     // MARK_ON
    long unwritten = 0;  // MARK_CHANGED
    bool operator==(const MarkCounts&) const = default;
};

MarkCounts count_marks();
