// Saves what the X screen shows, or a rectangle of it, as a PNG image, for the pictures in docs/:
// grab-screen OUT.png [X Y WIDTH HEIGHT]. The display is the one DISPLAY names.

#include <QByteArray>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s OUT.png [X Y WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    int rectangle[4] = {0, 0, -1, -1};
    for (int i = 0; i < argc - 2; ++i) {
        bool isNumber = false;
        rectangle[i] = QByteArray(argv[i + 2]).toInt(&isNumber);
        if (!isNumber) {
            std::fprintf(stderr, "grab-screen: %s is not a number of pixels\n", argv[i + 2]);
            return 2;
        }
    }
    // The root window: the whole screen, whatever window lies where.
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
        0, rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab-screen: cannot save the screen as %s\n", argv[1]);
        return 1;
    }
    return 0;
}
