#pragma once

namespace vellumark {

class Episode;
class Workspace;

// Chapter lists to and from chapter files, through the desktop's file panels. Failures become
// the workspace's alert. Each returns at once; the panels' answers carry the work on while the
// episode lives.

// Asks for a chapter file and puts its chapters, with the pictures it names, in place of the
// episode's working chapters, as one edit; asks first when the episode has chapters. Pictures
// on an M4A tick its QuickTime chapter track, the only place it keeps them.
void importChapters(Workspace& workspace, Episode& episode);
// Asks where to write the episode's working chapters; the chosen name's extension picks the
// format (Podcasting 2.0 JSON when it names none). When the format names pictures and chapters
// have them, asks for a folder to write them into (cancelled: the list names none).
void exportChapters(Workspace& workspace, const Episode& episode);

} // namespace vellumark
