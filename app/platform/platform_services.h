#pragma once

#include "platform/desktop_services.h"
#include "platform/dialogs.h"

namespace vellumark {

// Both halves of what the application model asks of the desktop, as one object: the real
// desktop, or a test's scripted fake.
class PlatformServices : public Dialogs, public DesktopServices {};

} // namespace vellumark
