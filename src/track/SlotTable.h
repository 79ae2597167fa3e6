#pragma once

// A table of numbered slots of the track (textures, models, objects, boxes,
// sounds): each slot holds one owned record or nothing, and a free slot inside
// the table is allowed, because files and tile maps refer to slots by number.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T> class SlotTable
{
public:
    explicit SlotTable(std::size_t capacity) : slots_(capacity) {}
    SlotTable(SlotTable&& other) noexcept
        : slots_(std::move(other.slots_)), filled_(std::exchange(other.filled_, 0))
    {
    }
    SlotTable& operator=(SlotTable&& other) noexcept
    {
        slots_ = std::move(other.slots_);
        filled_ = std::exchange(other.filled_, 0);
        return *this;
    }

    std::size_t Capacity() const { return slots_.size(); }
    // Null for a free slot or an index outside the table.
    T* Get(long index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < slots_.size() ? slots_[index].get() : nullptr;
    }
    T* operator[](long index) const { return Get(index); }
    // Puts a record into a slot (replacing what was there); false outside the table.
    bool Set(long index, std::unique_ptr<T> record)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
            return false;
        filled_ += (record ? 1 : 0) - (slots_[index] ? 1 : 0);
        slots_[index] = std::move(record);
        return true;
    }
    std::unique_ptr<T> Take(long index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= slots_.size())
            return nullptr;
        if (slots_[index])
            --filled_;
        return std::move(slots_[index]);
    }
    // Stops at the last filled slot: an empty table costs nothing to clear.
    void Clear()
    {
        for (std::size_t i = 0; filled_ > 0 && i < slots_.size(); ++i) {
            if (slots_[i]) {
                slots_[i].reset();
                --filled_;
            }
        }
    }
    std::size_t CountFilled() const { return filled_; }
    // The first free slot, or -1.
    long FirstFree() const
    {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i])
                return static_cast<long>(i);
        return -1;
    }

private:
    std::vector<std::unique_ptr<T>> slots_;
    std::size_t filled_ = 0; // slots that hold a record
};
