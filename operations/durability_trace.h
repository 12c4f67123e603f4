#pragma once

// What a test can read from the durability calls an operation or undo made (a FaultPlan's trace): which file
// became which, and whether each delete came only after everything it depends on was flushed. Included by
// *_test.cpp files only.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/fault_plan.h"

namespace kernwell::testing {

struct RecordedMove {
    std::string original_path;
    std::string moved_to_path;
    std::size_t entry_write;  // the trace index of the journal write that recorded it
};

// The entries the trace's journal writes recorded, in order.
inline std::vector<RecordedMove> journal_entries(const std::vector<DurableCallRecord>& trace) {
    std::vector<RecordedMove> moves;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const auto& call = trace[i];
        if (call.kind != DurableCall::Write || call.error != 0 || !call.path.ends_with(".journal")) continue;
        std::size_t start = 0;
        for (auto end = call.data.find('\n'); end != std::string::npos; end = call.data.find('\n', start)) {
            const auto line = nlohmann::json::parse(call.data.substr(start, end - start), nullptr, false);
            start = end + 1;
            if (line.is_object() && line.contains("entry"))
                moves.push_back({line["entry"]["original_path"], line["entry"]["moved_to_path"], i});
        }
    }
    return moves;
}

inline bool is_flush(DurableCall kind) {
    return kind == DurableCall::Fsync || kind == DurableCall::Fdatasync || kind == DurableCall::Syncfs;
}

// A flush that succeeded strictly between after and before and covers the file (device, inode).
inline bool flushed_between(const std::vector<DurableCallRecord>& trace, std::size_t after,
                            std::size_t before, dev_t device, ino_t inode) {
    for (std::size_t i = after + 1; i < before && i < trace.size(); ++i) {
        const auto& call = trace[i];
        if (!is_flush(call.kind) || call.error != 0) continue;
        if (call.kind == DurableCall::Syncfs ? call.device == device : call.inode == inode) return true;
    }
    return false;
}

// The last successful write to inode before the index, or 0.
inline std::size_t last_write_to(const std::vector<DurableCallRecord>& trace, std::size_t before,
                                 ino_t inode) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < before; ++i)
        if (trace[i].kind == DurableCall::Write && trace[i].inode == inode) last = i;
    return last;
}

// The last successful call of kind on path before the index.
inline std::optional<std::size_t> last_call(const std::vector<DurableCallRecord>& trace, std::size_t before,
                                            DurableCall kind, const std::string& path) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < before; ++i)
        if (trace[i].kind == kind && trace[i].error == 0 && trace[i].path == path) found = i;
    return found;
}

// Checks that a file given up at `gone` (its delete) was only given up once its new name `placed` had been
// linked in after its content was on disk, and once that name's folder was flushed after the link.
inline void expect_durable_before(const std::vector<DurableCallRecord>& trace, std::size_t gone,
                                  const std::string& placed) {
    const auto link = last_call(trace, gone, DurableCall::Linkat, placed);
    ASSERT_TRUE(link) << trace[gone].path << " was deleted, but " << placed << " was never linked in before";
    const auto& linked = trace[*link];
    EXPECT_TRUE(
        flushed_between(trace, last_write_to(trace, *link, linked.inode), gone, linked.device, linked.inode))
        << trace[gone].path << " was deleted before the content of " << placed << " was flushed";
    EXPECT_TRUE(flushed_between(trace, *link, gone, linked.device, linked.folder_inode))
        << trace[gone].path << " was deleted before the folder of " << placed << " was flushed";
}

// Every source an operation deleted: recorded in the journal before its copy was linked in, and deleted only
// after its copy's content, its copy's folder entry and its journal entry were flushed.
inline std::size_t expect_sources_deleted_after_their_flushes(const std::vector<DurableCallRecord>& trace) {
    const auto entries = journal_entries(trace);
    std::size_t deleted = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const auto& call = trace[i];
        if (call.kind != DurableCall::Unlinkat || call.error != 0) continue;
        const auto entry = std::find_if(entries.rbegin(), entries.rend(), [&](const RecordedMove& move) {
            return move.original_path == call.path && move.entry_write < i;
        });
        if (entry == entries.rend()) continue;  // not a source: a journal, a temporary file
        ++deleted;
        expect_durable_before(trace, i, entry->moved_to_path);
        const auto link = last_call(trace, i, DurableCall::Linkat, entry->moved_to_path);
        if (link) {
            EXPECT_LT(entry->entry_write, *link)
                << entry->moved_to_path << " was linked before it was recorded";
        }
        const auto& written = trace[entry->entry_write];
        EXPECT_TRUE(flushed_between(trace, entry->entry_write, i, written.device, written.inode))
            << call.path << " was deleted before its journal entry was flushed";
    }
    return deleted;
}

// Every moved file an undo deleted: only after its copy at the original path was flushed and named, and that
// name's folder flushed.
inline std::size_t expect_moved_files_deleted_after_their_restores(
    const std::vector<DurableCallRecord>& trace, const std::map<std::string, std::string>& original_of) {
    std::size_t deleted = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const auto& call = trace[i];
        if (call.kind != DurableCall::Unlinkat || call.error != 0) continue;
        const auto original = original_of.find(call.path);
        if (original == original_of.end()) continue;
        ++deleted;
        expect_durable_before(trace, i, original->second);
    }
    return deleted;
}

}  // namespace kernwell::testing
