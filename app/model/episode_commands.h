#pragma once

#include "template/template.h"

namespace vellumark {

class Workspace;

// What the commands on the selected episode do; each does nothing without a selection.

// The template's fields over the working tags, as one edit.
void applyTemplateToSelected(Workspace& workspace, const Template& made);
// Back to the file as last read.
void revertSelected(Workspace& workspace);

} // namespace vellumark
