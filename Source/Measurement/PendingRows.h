#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

/** Rows put together from the parts several groups close at different times (a decimated stage
    shows an interval only after its decimators' delay, so its columns close a row later than the
    broadband column's): a row is made when the first group reaches it, and rows leave in order,
    each once every group has closed its part. */
template <typename Row>
class PendingRows
{
public:
    /** The row of this index (counted from 0), made by make(index) like every row before it that
        no group has reached yet, each to wait for that many groups. */
    template <typename Make>
    Row& reach(int64_t index, size_t groups, Make make)
    {
        while (first + static_cast<int64_t>(rows.size()) <= index)
            rows.push_back({make(first + static_cast<int64_t>(rows.size())), groups});
        return rows[static_cast<size_t>(index - first)].row;
    }

    /** One group has closed its part of the row (reached before); every row all groups have closed
        goes to emit, oldest first. */
    template <typename Emit>
    void close(int64_t index, Emit emit)
    {
        --rows[static_cast<size_t>(index - first)].groupsLeft;
        while (!rows.empty() && rows.front().groupsLeft == 0)
        {
            emit(std::move(rows.front().row));
            rows.pop_front();
            ++first;
        }
    }

private:
    struct Pending
    {
        Row row;
        size_t groupsLeft = 0;
    };
    std::deque<Pending> rows;
    int64_t first = 0;
};
