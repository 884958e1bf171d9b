#include "records/failure_reason.h"

#include "records/save_failure.h"
#include "records/vellumark_error.h"

#include <string_view>
#include <system_error>
#include <vector>

namespace vellumark {

namespace {

// The names a save may give `file` in its sentence: the one it was given, and the real path it
// replaces (a link resolved, a relative name made absolute).
std::vector<std::string> namesOf(const std::filesystem::path& file) {
    std::vector<std::string> names{file.string()};
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
    if (!error && real != file) names.push_back(real.string());
    return names;
}

} // namespace

std::string failureReason(const std::exception& error) {
    if (const auto* save = dynamic_cast<const SaveFailure*>(&error)) return save->what();
    if (const auto* core = dynamic_cast<const VellumarkError*>(&error)) return core->message();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

std::string failureReason(const std::exception& error, const std::filesystem::path& file) {
    std::string reason = failureReason(error);
    const auto* save = dynamic_cast<const SaveFailure*>(&error);
    if (!save || file.empty()) return reason;
    // A save's sentence reads "<step> <place>: <reason of the error number>".
    const std::string tail = ": " + save->code().message();
    if (!reason.ends_with(tail)) return reason;
    const std::string_view step(reason.data(), reason.size() - tail.size());
    for (const std::string& name : namesOf(file))
        if (step.ends_with(" " + name))
            return std::string(step.substr(0, step.size() - name.size())) + "the file" + tail;
    return reason;
}

} // namespace vellumark
