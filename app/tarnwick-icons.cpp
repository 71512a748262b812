// tarnwick-icons FOLDER: writes the program's icon in the hicolor sizes,
// FOLDER/<n>x<n>/apps/tarnwick.png, for the desktop entry.
#include "ui/CAppIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // QGuiApplication removes the options Qt recognises from argc and argv, so the count is
    // checked after it is built.
    QGuiApplication application(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: tarnwick-icons FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
    {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        // mkpath also succeeds on an existing folder; size 48 goes to FOLDER/48x48/apps, and the
        // first failure returns 1 with the smaller sizes already written.
        if (!QDir().mkpath(folder) || !CAppIcon::Render(size).save(folder + QStringLiteral("/tarnwick.png")))
        {
            std::fprintf(stderr, "tarnwick-icons: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
