#pragma once

namespace vellumark {

class Episode;

// Chapter lists to and from chapter files, through the desktop's file panels. Failures become
// the workspace's alert.

// Asks for a chapter file and puts its chapters in place of the episode's working chapters, as
// one edit; asks first when the episode has chapters.
void importChapters(Episode& episode);
// Asks where to write the episode's working chapters; the chosen name's extension picks the
// format (Podcasting 2.0 JSON when it names none).
void exportChapters(const Episode& episode);

} // namespace vellumark
