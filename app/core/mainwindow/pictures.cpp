/*
 * Paints the main window's pictures in memory with QPainter, using fixed coordinates and colours
 * and loading no image files. The small icon painters each start from a transparent 16 x 16 image,
 * and Popup_Icons gathers their results into one list whose order gives the numbers that the menu
 * entries refer to. Background_Picture builds a whole window background in layers, back to front,
 * so the order of its steps decides what covers what. The clock face and fingerprint helpers take
 * their size from a radius, which lets one routine serve both large watermarks and small marks.
 * Apart from a few constant colours the functions share no state.
 */
#include "app/core/mainwindow/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace tessaly::core {
namespace {

// Heights of the dark bands of the background, in pixels: the labels on them are white, the
// company line below the top band is blue on the light body.
constexpr int kHeaderHeight = 86;

// These three tints tie the pictures together: the header, the footer and the program icon use
// kNavy, and kAccent draws the thin edge of both dark bands. A change here shows in all of those
// places.
const QColor kNavy(18, 44, 92);
const QColor kNavyLight(40, 86, 156);
const QColor kAccent(255, 176, 46);

// Strokes and lengths are fractions of r, so the face keeps its proportions from radius 11 in the
// program icon to the big watermark. The hands are fixed and do not show the time. The painter
// comes back with this pen and no brush, so a caller must set its own before drawing on.
void drawClockFace(QPainter& p, QPointF c, double r, const QColor& ink, double alpha)
{
    QColor col = ink;
    col.setAlphaF(alpha);
    p.setPen(QPen(col, r / 14.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    for (int i = 0; i < 12; ++i) {
        // The angle runs clockwise from twelve o'clock: sine gives x, and cosine is subtracted
        // because y grows downwards. With i = 3 the angle is a quarter turn and the tick lies
        // straight to the right, at three o'clock.
        const double a = i * M_PI / 6;
        // The ticks share their outer end at 0.94 r; the quarter ones start further in, at 0.78 r
        // instead of 0.86 r, and so come out longer.
        const double r1 = r * (i % 3 == 0 ? 0.78 : 0.86);
        p.drawLine(QPointF(c.x() + std::sin(a) * r1, c.y() - std::cos(a) * r1),
                   QPointF(c.x() + std::sin(a) * r * 0.94, c.y() - std::cos(a) * r * 0.94));
    }
    p.setPen(QPen(col, r / 10.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, QPointF(c.x() + r * 0.45, c.y() - r * 0.22));
    p.drawLine(c, QPointF(c.x() - r * 0.10, c.y() - r * 0.68));
}

// Concentric arcs, the ridges of a fingertip.
void drawFingerprint(QPainter& p, QPointF c, double r, const QColor& ink, double alpha, double width)
{
    QColor col = ink;
    col.setAlphaF(alpha);
    p.setPen(QPen(col, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        // The seven ridges grow evenly from 0.2 r to 0.98 r, so the outermost stays inside the
        // given radius.
        const double rr = r * (0.2 + i * 0.13);
        const QRectF box(c.x() - rr * 0.8, c.y() - rr, rr * 1.6, rr * 2.0);
        // QPainter counts arc angles in sixteenths of a degree, anticlockwise from three o'clock,
        // hence the factor 16; the negative span runs clockwise over the top. The innermost ridge
        // goes from 200 to 60 degrees, the outermost from 164 to -84, so the outer ridges wrap
        // further round.
        const int start = 200 - i * 6, span = 140 + i * 18;
        p.drawArc(box, start * 16, -span * 16);
    }
}

// A new QImage holds undefined pixels, so the transparent fill is needed before anything is
// painted.
QImage blankIcon()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Antialiasing belongs to the painter and not to the image, so each new painter has to pass
// through here, even one opened on a finished icon.
QPainter& prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    return p;
}

QImage iconDatabase()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(30, 70, 140), 1));
    p.setBrush(QColor(90, 150, 220));
    // The half-pixel offsets, here and in the other icons, put a 1 pixel outline on the middle of
    // a pixel row or column, which keeps it sharp under antialiasing.
    p.drawRect(QRectF(2.5, 4, 11, 9));
    p.drawEllipse(QRectF(2.5, 11, 11, 4));
    p.setBrush(QColor(150, 200, 245));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 5));
    p.setPen(QPen(QColor(30, 70, 140), 1));
    // A positive span from 180 degrees runs through the bottom, so just the front half of the ring
    // appears on the cylinder.
    p.drawArc(QRectF(2.5, 6.5, 11, 4), 180 * 16, 180 * 16);
    return img;
}

// The rear figure is painted first so that the front one overlaps it. Only the front figure's
// shirt varies, and that is what tells the two uses of this icon apart.
QImage iconPeople(const QColor& shirt)
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 130));
    p.drawEllipse(QRectF(9, 2, 5, 5));
    p.drawRoundedRect(QRectF(8, 7.5, 7, 7), 3, 3);
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QRectF(3, 2.5, 6, 6));
    p.setBrush(shirt);
    p.drawRoundedRect(QRectF(1.5, 8.5, 9, 7), 3.5, 3.5);
    return img;
}

QImage iconBackup()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(QColor(235, 235, 240));
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4, 9.5, 8, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 60));
    // The arrow points down: the tip is at y 15.5, the head starts at y 11 and the shaft rises to
    // y 8. The point count is passed by hand and must follow the array.
    const QPointF arrow[] = {{8, 15.5}, {12.5, 11}, {10, 11}, {10, 8}, {6, 8}, {6, 11}, {3.5, 11}};
    p.drawPolygon(arrow, 7);
    return img;
}

QImage iconClear()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(140, 90, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 1.5), QPointF(7.5, 8.5));
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 60));
    // The middle of the head's upper edge meets the handle's lower end near (7.5, 8.5); moving one
    // means moving the other.
    const QPointF head[] = {{5, 7}, {10, 10.5}, {7.5, 15}, {1, 12}};
    p.drawPolygon(head, 4);
    return img;
}

QImage iconExit()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(190, 130, 70));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    const QPointF arrow[] = {{15.5, 8}, {11, 3.5}, {11, 6}, {6, 6}, {6, 10}, {11, 10}, {11, 12.5}};
    p.drawPolygon(arrow, 7);
    return img;
}

QImage iconForm()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(80, 80, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setPen(QPen(QColor(60, 110, 200), 1.2));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 4.5 + i * 2.8), QPointF(11.5, 4.5 + i * 2.8));
    return img;
}

// The sheet comes from iconForm, so a change there alters this icon too. The small clock is then
// painted over its lower right corner, with both hands starting at the centre (11.5, 11.5).
QImage iconLog()
{
    QImage img = iconForm();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(255, 240, 180));
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    p.drawLine(QPointF(11.5, 11.5), QPointF(11.5, 9));
    p.drawLine(QPointF(11.5, 11.5), QPointF(13.5, 11.5));
    return img;
}

QImage iconReport()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(1.5, 14.5), QPointF(1.5, 1.5));
    p.setPen(Qt::NoPen);
    const QColor bars[] = {QColor(60, 120, 210), QColor(230, 140, 40), QColor(60, 170, 80)};
    const double heights[] = {7, 11, 5};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(bars[i]);
        // The bars stand on y 14 and grow upwards: a height of 11 puts the top at y 3. A step of 4
        // with a width of 3 leaves a 1 pixel gap.
        p.drawRect(QRectF(3.5 + i * 4, 14 - heights[i], 3, heights[i]));
    }
    return img;
}

// A default-built QColor is invalid and means no badge. A valid one adds a disc with a white plus
// sign in the lower right corner, reaching exactly to the icon's edge at 16.
QImage iconClock(const QColor& face, const QColor& badge)
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(40, 50, 80), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(1.5, 1.5, 12, 12));
    p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 3.5));
    p.drawLine(QPointF(7.5, 7.5), QPointF(10.5, 8.5));
    if (badge.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(badge);
        p.drawEllipse(QRectF(9, 9, 7, 7));
        p.setPen(QPen(Qt::white, 1.4));
        p.drawLine(QPointF(12.5, 10.5), QPointF(12.5, 14.5));
        p.drawLine(QPointF(10.5, 12.5), QPointF(14.5, 12.5));
    }
    return img;
}

QImage iconSuitcase()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(80, 50, 20), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5.5, 2, 5, 4), 1, 1);
    p.setBrush(QColor(170, 110, 50));
    // The case is painted after the handle and hides the handle's lower end, which reaches down to
    // y 6 while the case starts at y 5.
    p.drawRoundedRect(QRectF(1.5, 5, 13, 9.5), 1.5, 1.5);
    p.setPen(QPen(QColor(240, 200, 120), 1));
    p.drawLine(QPointF(2, 9), QPointF(14, 9));
    return img;
}

QImage iconScreen()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.setBrush(QColor(70, 80, 95));
    p.drawRoundedRect(QRectF(1.5, 2, 13, 9.5), 1, 1);
    p.setBrush(QColor(90, 190, 250));
    p.drawRect(QRectF(3, 3.5, 10, 6.5));
    p.setBrush(QColor(70, 80, 95));
    p.drawRect(QRectF(6.5, 11.5, 3, 2));
    p.drawRect(QRectF(4, 13.5, 8, 1.5));
    return img;
}

QImage iconTerminal()
{
    QImage img = blankIcon();
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(QColor(40, 40, 50), 1));
    p.setBrush(QColor(60, 65, 75));
    p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 2, 2);
    p.setBrush(QColor(120, 220, 140));
    p.drawRect(QRectF(4.5, 2.5, 7, 4));
    drawFingerprint(p, QPointF(8, 11.5), 3.2, QColor(255, 190, 70), 1.0, 0.8);
    return img;
}

} // namespace

// The image needs no initial fill because the body gradient covers it whole. footerTop must lie
// above the bottom edge; for a 799 x 540 layout with footerTop 504 the footer is 36 pixels high.
QImage Background_Picture(QSize size, int footerTop)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    prepare(p);
    const int w = size.width(), h = size.height();

    // Light body with a soft glow towards the upper right.
    QLinearGradient body(0, kHeaderHeight, 0, h);
    body.setColorAt(0, QColor(236, 242, 250));
    body.setColorAt(1, QColor(204, 219, 240));
    p.fillRect(img.rect(), body);
    // Centre and radius follow the size: at 799 x 540 the glow sits near (575, 243) with a radius
    // of 297. Beyond the radius the gradient stays fully transparent, so filling the whole image
    // is harmless.
    QRadialGradient glow(QPointF(w * 0.72, h * 0.45), h * 0.55);
    glow.setColorAt(0, QColor(255, 255, 255, 170));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), glow);

    // Watermarks: a large clock face and a fingertip.
    drawClockFace(p, QPointF(w * 0.73, h * 0.52), h * 0.24, kNavyLight, 0.16);
    drawFingerprint(p, QPointF(w * 0.30, h * 0.60), h * 0.22, kNavyLight, 0.12, 6.0);

    // Header band with the product mark; the menu and shortcut labels sit on it.
    QLinearGradient head(0, 0, 0, kHeaderHeight);
    head.setColorAt(0, kNavyLight);
    head.setColorAt(0.55, kNavy);
    head.setColorAt(1, QColor(12, 30, 66));
    p.fillRect(QRect(0, 0, w, kHeaderHeight), head);
    p.fillRect(QRect(0, kHeaderHeight - 3, w, 3), kAccent);
    // A shelf behind the shortcut labels, dark enough for their white captions to read at
    // better than 4.5:1 and no darker, so the blue of the one under the pointer still shows.
    QLinearGradient shelf(0, 62, 0, 84);
    shelf.setColorAt(0, QColor(90, 116, 166));
    shelf.setColorAt(1, QColor(84, 110, 160));
    // The shelf covers rows 62 to 82 and ends just where the accent line begins, at row 83; a
    // taller shelf would paint over that line.
    p.fillRect(QRect(120, 62, w - 120, 21), shelf);

    // The product mark fits left of the first menu label (x 126).
    drawClockFace(p, QPointF(22, 32), 14, Qt::white, 0.95);
    QFont mark;
    mark.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    // A size in pixels keeps the text in its fixed box whatever the screen's resolution; a size in
    // points would grow with it.
    mark.setPixelSize(17);
    mark.setBold(true);
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(QRect(41, 18, 82, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessaly"));
    QFont small;
    small.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(kAccent);
    p.drawText(QRect(8, 50, 116, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TIME & ATTENDANCE"));

    // Footer band for the welcome line and the clock.
    QLinearGradient foot(0, footerTop, 0, h);
    foot.setColorAt(0, kNavy);
    foot.setColorAt(1, QColor(10, 26, 58));
    p.fillRect(QRect(0, footerTop, w, h - footerTop), foot);
    p.fillRect(QRect(0, footerTop, w, 2), kAccent);
    return img;
}

QImage Program_Icon()
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    drawClockFace(p, QPointF(16, 16), 11, Qt::white, 1.0);
    // The pen left by drawClockFace is still set, so the hub gets a thin white rim around the
    // accent colour.
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(16, 16), 2.2, 2.2);
    return img;
}

// The hue moves on by 6 degrees per label, from 200 for n = 1 to 230 for n = 6. An alpha of 230
// lets a little of the header show through. The label stretches the picture to its own width, so
// 80 x 27 is the nominal size.
QImage Highlight_Picture(int n)
{
    // A lit tab, each a slightly different hue so the six labels read as separate buttons.
    const int hue = (200 + (n - 1) * 6) % 360;
    QImage img(80, 27, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, 27);
    g.setColorAt(0, QColor::fromHsv(hue, 120, 255, 230));
    g.setColorAt(0.5, QColor::fromHsv(hue, 200, 210, 230));
    g.setColorAt(1, QColor::fromHsv(hue, 230, 150, 230));
    p.setPen(QPen(QColor(255, 210, 120), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 79, 26), 6, 6);
    return img;
}

// Position in this list is the icon number, counted from 1, so a new icon belongs at the end;
// inserting or removing one in the middle would shift the icons of the menu entries after it.
Image_List Popup_Icons()
{
    Image_List list;
    list.add(iconDatabase());                               // 1 connection, parameters
    list.add(iconPeople(QColor(200, 60, 60)));              // 2 administrators
    list.add(iconBackup());                                 // 3 backup
    list.add(iconClear());                                  // 4 clear obsolete data
    list.add(iconExit());                                   // 5 exit
    list.add(iconForm());                                   // 6 staff field definition
    list.add(iconPeople(QColor(60, 120, 210)));             // 7 staff
    list.add(iconLog());                                    // 8 attendance log
    list.add(iconReport());                                 // 9 statistics report
    list.add(iconClock(QColor(250, 250, 235), QColor()));   // 10 spare
    list.add(iconSuitcase());                               // 11 business trip and leave
    list.add(iconClock(QColor(255, 240, 200), QColor(220, 130, 30))); // 12 forgotten punches
    list.add(iconClock(QColor(230, 245, 255), QColor(40, 160, 70)));  // 13 overtime
    list.add(iconScreen());                                 // 14 attendance screen
    list.add(iconTerminal());                               // 15 terminals
    return list;
}

} // namespace tessaly::core
