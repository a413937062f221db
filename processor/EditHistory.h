#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantor
{
/** Undo/redo entries of before/after snapshots, at most Capacity of them.

    The mutex guards only this object's own fields: callers capture and apply
    snapshots outside it, because applying one calls into parameters and the host. */
template <typename State, std::size_t Capacity> class EditHistory
{
public:
    struct Entry
    {
        State before;
        State after;
    };

    /** Opens an edit starting at s; a begin while one is open keeps the earlier state. */
    void begin(State s)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!pending.has_value())
            pending = std::move(s);
    }

    /** Closes the open edit with s as its result, dropping the redo tail; without an
        open edit nothing happens. */
    void end(State s)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!pending.has_value())
            return;

        if (cursor < entries.size())
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(cursor), entries.end());
        entries.push_back(Entry{std::move(*pending), std::move(s)});
        pending.reset();
        if (entries.size() > Capacity)
            entries.erase(entries.begin());
        cursor = entries.size();
    }

    /** Steps back one entry and returns the state to apply, if there was one. */
    std::optional<State> undo()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (cursor == 0)
            return std::nullopt;
        --cursor;
        return entries[cursor].before;
    }

    /** Steps forward one entry and returns the state to apply, if there was one. */
    std::optional<State> redo()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (cursor >= entries.size())
            return std::nullopt;
        return entries[cursor++].after;
    }

    /** Forgets every entry and any open edit. */
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
        pending.reset();
        cursor = 0;
    }

    bool canUndo() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return cursor > 0;
    }

    bool canRedo() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return cursor < entries.size();
    }

    bool isEditOpen() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return pending.has_value();
    }

    std::size_t size() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return entries.size();
    }

    /** A copy of the recorded entries, oldest first (for inspection and tests). */
    std::vector<Entry> snapshot() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }

    static constexpr std::size_t capacity = Capacity;

private:
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::optional<State> pending;
    std::size_t cursor = 0;
};
} // namespace vantor
