#include "records/failure_reason.h"

#include "records/save_failure.h"
#include "records/vellumark_error.h"

#include <system_error>

namespace vellumark {

std::string failureReason(const std::exception& error) {
    if (const auto* save = dynamic_cast<const SaveFailure*>(&error)) return save->what();
    if (const auto* core = dynamic_cast<const VellumarkError*>(&error)) return core->message();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

} // namespace vellumark
