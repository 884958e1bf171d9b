/*
 * Drives TemplateStore on a real temporary folder, with a fake desktop that supplies panel answers
 * and records panels, alerts and trashed files. A template's displayed name and its file name are
 * separate: the file name is sanitized and numbered when taken, while the list shows the name as
 * stored inside. Tests therefore check both filesInFolder() and namesListed(). Failures surface in
 * two ways: save() throws to its caller, whereas import and export put a message in the workspace
 * alert.
 */
#include "fake_platform.h"
#include "model/template_store.h"
#include "model_test_files.h"
#include "template/template_file.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

using test::qtPath;

class TemplateStoreTest : public ::testing::Test {
protected:
    TemplateStoreTest() = default;

    // The store's files, sorted by name.
    QStringList filesInFolder() const {
        // Hidden files are included so that a leftover temporary file would break the exact
        // comparisons; subfolders are not listed.
        return QDir(store.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList namesListed() const {
        QStringList names;
        for (const Template& listed : store.templates())
            names << QString::fromStdString(listed.name);
        return names;
    }
    // Gives the first match when names repeat, and throws when there is none, so a wrong name ends
    // the test. Tests that edit the result take a copy first.
    const Template& listed(const std::string& name) const {
        for (const Template& made : store.templates())
            if (made.name == name) return made;
        throw std::logic_error("not listed: " + name);
    }
    // Builds a template that the store has never listed, so saving it creates a new file. Saving
    // an edited copy of a listed one replaces that one's file instead.
    static Template named(const std::string& name, const std::string& show = "A show") {
        return Template(name, {{"album", show}});
    }

    // Members are built in this order and destroyed in reverse, so the folder and the workspace
    // must be declared before the store that uses them.
    test::TemporaryFolder home;
    FakeDesktop platform;
    TemplateStore store{qtPath(home / "Vellumark" / "Templates"), platform.workspace};
};

TEST(TemplateStoreNames, SanitizedNamesAndTheDefaultFolder) {
    EXPECT_EQ(TemplateStore::sanitized("A/B:C"), "A-B-C");
    // Each slash, backslash or colon becomes one hyphen, so the two slashes give two hyphens. Only
    // an empty name gets a substitute; leading dots and outer spaces are kept.
    EXPECT_EQ(TemplateStore::sanitized("a\\b//c"), "a-b--c");
    EXPECT_EQ(TemplateStore::sanitized(""), "Template");
    EXPECT_EQ(TemplateStore::sanitized(" .Show. 2 "), " .Show. 2 ");
    EXPECT_EQ(TemplateStore::defaultFolder(),
              qEnvironmentVariable("XDG_DATA_HOME") + "/Vellumark/Templates");
}

TEST_F(TemplateStoreTest, TheFolderIsCreatedAndFilesAreNamedAfterTheTemplate) {
    EXPECT_TRUE(QDir(store.folder()).exists());
    store.save(named("A/B:C"));
    store.save(named(""));
    EXPECT_EQ(filesInFolder(), QStringList({"A-B-C.podcasttemplate", "Template.podcasttemplate"}));
    // The list keeps the original names, including the empty one, which sorts first.
    EXPECT_EQ(namesListed(), QStringList({"", "A/B:C"}));
    EXPECT_EQ(store.fileOf(listed("A/B:C")), store.folder() + "/A-B-C.podcasttemplate");
}

TEST_F(TemplateStoreTest, NewTemplatesWithATakenNameGetNumberedFiles) {
    for (int copy = 0; copy < 3; ++copy) store.save(named("Show"));
    // Numbering starts at 2 for the second copy. "Show 2" comes before "Show.podcasttemplate" here
    // because a space sorts before a dot.
    EXPECT_EQ(filesInFolder(), QStringList({"Show 2.podcasttemplate", "Show 3.podcasttemplate",
                                            "Show.podcasttemplate"}));
    EXPECT_EQ(store.templates().size(), 3u);
}

TEST_F(TemplateStoreTest, SavingAListedTemplateReplacesOrRenamesItsOwnFile) {
    store.save(named("Show", "first"));
    Template edited = listed("Show");
    edited.fields["album"] = "second";
    store.save(edited);
    EXPECT_EQ(filesInFolder(), QStringList({"Show.podcasttemplate"}));
    EXPECT_EQ(listed("Show").fields.at("album"), "second");

    // The copy still belongs to its old file, so saving under a new name must leave one file, not
    // two.
    Template renamed = listed("Show");
    renamed.name = "Renamed";
    store.save(renamed);
    EXPECT_EQ(filesInFolder(), QStringList({"Renamed.podcasttemplate"}));
    EXPECT_EQ(namesListed(), QStringList({"Renamed"}));
}

TEST_F(TemplateStoreTest, TakingAnotherTemplatesNameWritesTheNumberedFile) {
    store.save(named("Alpha"));
    store.save(named("Beta"));
    Template taking = listed("Beta");
    taking.name = "Alpha";
    store.save(taking);
    // Beta's file is gone and its template now lives in "Alpha 2", because the plain name belongs
    // to another template that must not be overwritten.
    EXPECT_EQ(filesInFolder(), QStringList({"Alpha 2.podcasttemplate", "Alpha.podcasttemplate"}));
    EXPECT_EQ(namesListed(), QStringList({"Alpha", "Alpha"}));
}

TEST_F(TemplateStoreTest, NamesSortCaseInsensitivelyWithNumbersByValue) {
    int reloads = 0;
    QObject::connect(&store, &TemplateStore::templatesChanged, [&] { ++reloads; });
    for (const char* name : {"show 2", "Show 10", "Show 1", "Apple"}) store.save(named(name));
    // Plain text order would put "Show 10" before "show 2"; comparing the digits as numbers gives
    // 1, 2, 10, and case is ignored.
    EXPECT_EQ(namesListed(), QStringList({"Apple", "Show 1", "show 2", "Show 10"}));
    // One announcement for each of the four saves; the connection was made after the store had
    // been built.
    EXPECT_EQ(reloads, 4);
}

TEST_F(TemplateStoreTest, OnlyReadableTemplateFilesAreListed) {
    const QDir folder(store.folder());
    // These files are written behind the store's back, so they can appear only after reload(). All
    // but the last must be skipped: a wrong extension, an upper-case extension, broken JSON, a
    // foreign format and a folder with the right name.
    saveTemplate(named("As JSON"), QFile::encodeName(folder.filePath("hand.json")).toStdString());
    saveTemplate(named("Upper"),
                 QFile::encodeName(folder.filePath("x.PODCASTTEMPLATE")).toStdString());
    test::writeFile(QFile::encodeName(folder.filePath("broken.podcasttemplate")).toStdString(),
                    test::bytesOf("{ not json"));
    test::writeFile(QFile::encodeName(folder.filePath("other.podcasttemplate")).toStdString(),
                    test::bytesOf(R"({"format": "something-else"})"));
    folder.mkdir("folder.podcasttemplate");
    saveTemplate(named("Good"),
                 QFile::encodeName(folder.filePath("good.podcasttemplate")).toStdString());

    store.reload();
    EXPECT_EQ(namesListed(), QStringList({"Good"}));
    // Unreadable files are passed over without an alert and stay on disk, since they may not be
    // the store's to remove.
    EXPECT_FALSE(platform.workspace.alert());
    EXPECT_TRUE(folder.exists("broken.podcasttemplate"));

    // The hand-made JSON file imports as a copy with the template extension.
    store.importPaths({folder.filePath("hand.json")});
    EXPECT_EQ(namesListed(), QStringList({"As JSON", "Good"}));
    EXPECT_TRUE(folder.exists("As JSON.podcasttemplate"));
    EXPECT_TRUE(folder.exists("hand.json"));
}

TEST_F(TemplateStoreTest, DeletingMovesTheFileToTheTrashAndNeverFails) {
    store.save(named("Keep"));
    store.save(named("Drop"));
    store.save(named("Gone"));
    // Read before the deletion, after which the template is no longer listed.
    const QString dropFile = store.fileOf(listed("Drop"));
    store.deleteTemplate(listed("Drop"));
    EXPECT_EQ(platform.trashed, QStringList({dropFile}));

    // Removed by another program meanwhile: the list is only brought up to date.
    const Template gone = listed("Gone");
    QFile::remove(store.fileOf(gone));
    store.deleteTemplate(gone);
    // A template with no file in the store is accepted as well, without an exception or an alert.
    store.deleteTemplate(named("Never listed"));
    EXPECT_EQ(namesListed(), QStringList({"Keep"}));
    EXPECT_FALSE(platform.workspace.alert());
}

TEST_F(TemplateStoreTest, ImportReportsEachFailureAndGoesOn) {
    test::TemporaryFolder outside;
    test::writeFile(outside / "list.json", test::bytesOf(R"(["a list"])"));
    test::writeFile(outside / "notes.txt", test::bytesOf("plain text"));
    saveTemplate(named("Imported"), outside / "good.podcasttemplate");
    const Bytes original = test::readFile(outside / "good.podcasttemplate");

    // One queued answer holding two files. The unreadable one comes first, to show that its
    // failure does not stop the second from being imported.
    platform.filesToOpen.push_back(
        {qtPath(outside / "list.json"), qtPath(outside / "good.podcasttemplate")});
    store.importFiles();
    EXPECT_EQ(namesListed(), QStringList({"Imported"}));
    EXPECT_EQ(platform.workspace.alert(), QString("list.json: This is not a Vellumark template."));
    // Importing copies the template into the store and must leave the source file byte for byte
    // the same.
    EXPECT_EQ(test::readFile(outside / "good.podcasttemplate"), original);
    ASSERT_EQ(platform.openPanels.size(), 1u);
    EXPECT_TRUE(platform.openPanels[0].nameFilters.contains(TemplateStore::fileType().front()));
    EXPECT_TRUE(platform.openPanels[0].nameFilters.filter("*.json").size() == 1);

    store.importPaths({qtPath(outside / "list.json"), qtPath(outside / "missing.podcasttemplate"),
                       qtPath(outside / "good.podcasttemplate")});
    // Two of the three files fail, and the alert shows the later failure, with the file's name in
    // front. The good file is imported a second time as a separate template, hence the repeated
    // name below.
    EXPECT_EQ(platform.workspace.alert(),
              QString("missing.podcasttemplate: No such file or directory"));
    EXPECT_EQ(namesListed(), QStringList({"Imported", "Imported"}));

    store.importFiles(); // cancelled: nothing happens
    EXPECT_EQ(store.templates().size(), 2u);
}

TEST_F(TemplateStoreTest, ExportWritesWhereTheUserChose) {
    test::TemporaryFolder outside;
    const Template made = named("My: Show");
    // Answers for three export panels in turn: a usable path, a cancelled panel, and a path whose
    // folder does not exist.
    platform.saveLocations = {qtPath(outside / "chosen.podcasttemplate"), std::nullopt,
                              qtPath(outside / "no-folder" / "x.podcasttemplate")};

    store.exportTemplate(made);
    EXPECT_EQ(loadTemplate(outside / "chosen.podcasttemplate").fields, made.fields);
    store.exportTemplate(made); // cancelled
    EXPECT_FALSE(platform.workspace.alert());
    store.exportTemplate(made);
    EXPECT_EQ(platform.workspace.alert(), QString("No such file or directory"));

    ASSERT_EQ(platform.savePanels.size(), 3u);
    // The proposed name goes through the same cleaning as the store's own files, so the colon
    // becomes a hyphen.
    EXPECT_EQ(platform.savePanels[0].proposedName, "My- Show.podcasttemplate");
    EXPECT_EQ(platform.savePanels[0].nameFilters, TemplateStore::fileType());
    // Exporting writes only to the chosen place and does not add the template to the store.
    EXPECT_TRUE(store.templates().empty());
}

TEST_F(TemplateStoreTest, AFailedSaveThrowsAndChangesNothing) {
    store.save(named("Show"));
    Template renamed = listed("Show");
    renamed.name = std::string(300, 'x'); // longer than a file name may be
    // The old file may be removed only once the new one has been written; otherwise this failure
    // would lose the template. Unlike export, save() leaves the error to its caller.
    EXPECT_THROW(store.save(renamed), std::system_error);
    EXPECT_EQ(filesInFolder(), QStringList({"Show.podcasttemplate"}));
    EXPECT_EQ(namesListed(), QStringList({"Show"}));
}

} // namespace
} // namespace vellumark
