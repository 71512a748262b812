#pragma once
#include <QIcon>
#include <QImage>

// The program's own icon: a blue tile with a news sheet and a green download
// badge; drawn at any size, so it is sharp at every pixel ratio.
class CAppIcon
{
public:
    static QImage Render(int size);
    static QIcon Icon();
};
