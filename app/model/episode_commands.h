#pragma once

#include "template/template.h"

namespace vellumark {

class Episode;

// The template's fields over the episode's working tags, as one edit.
void applyTemplate(Episode& episode, const Template& made);

// A template of the episode's show fields, named after its album ("New Template" without one).
Template templateFromEpisode(const Episode& episode);

} // namespace vellumark
