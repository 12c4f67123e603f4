#include "operations/protection_guard.h"

#include <cstdlib>
#include <memory>

#include "scanner/protection.h"

namespace kernwell {

bool must_stay_in_place(const FontRecord& record, const std::string& path) {
    if (record.is_protected || protection_reason(path, record.family_name)) return true;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved && protection_reason(resolved.get(), record.family_name).has_value();
}

}  // namespace kernwell
