#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One report line of the stand-in, read back: a flat JSON object. String values are
// unescaped (\u00xx gives that byte, other escapes as JSON); numbers, booleans, null, arrays
// and objects keep their JSON text.
class JsonFields {
  public:
    static std::optional<JsonFields> Parse(std::string_view line);

    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    std::string Get(const std::string& key) const; // empty when absent
    std::string Event() const { return Get("event"); }
    long long Number(const std::string& key) const;
    // An array of arrays of numbers, such as DirectInput records: [[30,128,5123,7],...].
    std::vector<std::vector<long long>> Rows(const std::string& key) const;

  private:
    std::map<std::string, std::string> values_;
};
