#pragma once

#include <string>
#include <string_view>

// A copy of `text` with every occurrence of `from` replaced by `to`. The search resumes just
// behind each inserted text, so replacements never overlap and inserted text is never searched
// again. An empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
