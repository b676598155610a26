#pragma once
// Rewriting a file that another process keeps open for appending. The helper core holds its logs
// open all connection long and lets nobody delete or replace them (on Windows it opens them without
// delete sharing), so a write-then-rename cut fails there and the log keeps growing. These calls
// cut such a file where it stands instead: read it whole, truncate it, write the kept part from the
// start; the writer's appends then land after that part. A line the writer appends between the read
// and the truncation is lost.
//
// A path that is itself a link (a symbolic link, or on Windows any reparse point) is refused and
// left alone, so nothing written here can land in a file the link points to. No Qt here.
#include <cstdint>
#include <functional>
#include <string>

namespace vornak {

enum class InPlaceCut {
    cut,  // the file was longer than the limit and now holds what `keep` gave
    withinLimit,
    missing,  // no such file
    refused,  // a link, a reparse point or not a regular file
    failed,   // a read, truncation or write failed (a failed write may leave the file short)
};

// When the file at `utf8Path` is longer than `limitBytes`, hands its whole content to `keep` and
// rewrites the file in place with the bytes that `keep` returns.
InPlaceCut cutFileInPlace(const std::string& utf8Path, std::int64_t limitBytes,
                          const std::function<std::string(const std::string& whole)>& keep);

// Whether the path itself (not what it points to) is a symbolic link or another reparse point.
bool isLinkOrReparsePoint(const std::string& utf8Path);

}  // namespace vornak
