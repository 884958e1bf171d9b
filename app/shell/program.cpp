#include "shell/program.h"

#include "decoding.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "platform/audio_playback.h"
#include "platform/desktop_platform.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/translations.h"
#include "shell/vellumark_app.h"
#include "widgets/desktop_look.h"

#include <QApplication>
#include <QImageReader>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

namespace vellumark {

int runProgram(int argc, char** argv, const LaunchHook& afterShow) {
    QElapsedTimer started;
    started.start();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList paths = absolutePaths(arguments);

    SingleInstance instance;
    if (!instance.available())
        std::fputs("vellumark: no folder that only you can reach for the hand-over socket "
                   "($XDG_RUNTIME_DIR, or vellumark-<uid> in the temporary folder): files from "
                   "later launches will open another window\n",
                   stderr);
    switch (instance.handOver(paths)) {
    case SingleInstance::HandOver::taken:
        return 0;
    case SingleInstance::HandOver::failed:
        std::fputs("vellumark: the running Vellumark did not take the files\n", stderr);
        return 1;
    case SingleInstance::HandOver::notOurs:
        std::fprintf(stderr,
                     "vellumark: the program listening on %s is another user's: it was told "
                     "nothing, and this window takes its place\n",
                     qPrintable(instance.socketPath()));
        break;
    case SingleInstance::HandOver::noneRunning:
        break;
    }

    QApplication application(argc, argv);
    // Qt paints a large area by handing its lines to the shared thread pool and waiting for
    // them, so longer work of ours runs on pools of its own: holding the shared pool's threads
    // would hold up the window's painting.
    QThreadPool startupWork;
    // Qt asks every image plugin about the first picture it reads (the menu bar's own icon,
    // while the window is built): loading them and the libraries they need runs beside the
    // building instead of in its way.
    const QFuture<void> imagePlugins =
        QtConcurrent::run(&startupWork, [] { QImageReader::supportedImageFormats(); });
    QApplication::setApplicationName(QStringLiteral("vellumark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumark"));
    QApplication::setApplicationVersion(QStringLiteral(VELLUMARK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vellumark.Vellumark"));
    QApplication::setWindowIcon(applicationIcon());
    installTranslations(application);

    // Everything the program shares is made here, once, and handed down.
    DesktopPlatform desktop;
    Workspace workspace(desktop);
    TemplateStore store(TemplateStore::defaultFolder(), workspace);
    VellumarkApp app(workspace, store);
    desktop.setWindow(&app.window());
    if (instance.available() && !instance.listen())
        std::fprintf(stderr, "vellumark: files from later launches will open another window: %s\n",
                     qPrintable(instance.errorString()));
    QObject::connect(&instance, &SingleInstance::filesHandedOver, &app,
                     &VellumarkApp::openHandedOver);

    app.window().show();
    if (!paths.isEmpty()) app.openHandedOver(paths);
    if (afterShow) afterShow(app.window(), workspace, started, !paths.isEmpty());
    // Once the window is up, what the first episode editor would otherwise wait for: the sound
    // server is asked whether there is an output (a round trip on the main thread, in a turn of
    // its own), and the audio module with the hundred libraries FFmpeg brings is loaded on a
    // worker. A module that does not load says so when a waveform is asked for.
    QTimer::singleShot(std::chrono::milliseconds(100), &application,
                       [] { AudioPlayback::unavailableReason(); });
    QFuture<void> audioModule;
    QTimer::singleShot(std::chrono::milliseconds(300), &application, [&] {
        audioModule = QtConcurrent::run(&startupWork, [] {
            try {
                Audio::decoding();
            } catch (const std::exception&) {
            }
        });
    });
    const int status = application.exec();
    QFuture<void>(imagePlugins).waitForFinished();
    audioModule.waitForFinished();
    return status;
}

} // namespace vellumark
