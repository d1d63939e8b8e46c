/*
 * Draws the program's icon and builds the About box around it. The constructor does the whole job:
 * it lays out the labels, fills the name and the legal notice from the strings ReadVersionStrings
 * takes from the running program's own file, then sizes and centres the box. The three getters
 * read back what the labels show, so name and notice come back empty when that reading fails,
 * while the version is still there.
 */
#include "AAboutDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <string>

#include "VersionStrings.h"
#include "WexleyVersion.h"

namespace wexley {

namespace {

// Read afresh at every opening; a string not found keeps what the last reading gave.
VersionStrings g_versionStrings;

}  // namespace

QIcon AppIcon() {
    // The installed icon's picture, drawn from shapes: a text would load a font at start.
    QPixmap pixmap(32, 32);
    // A new pixmap's pixels are undefined, so they are cleared before the first shape.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a scale of 0.25 the case below, 8 to 120 units across, covers pixels 2 to 30 of the 32.
    painter.scale(0.25, 0.25);  // the icon's own 128-unit grid
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x14, 0x28, 0x5a));
    painter.drawRoundedRect(QRectF(8, 12, 112, 84), 10, 10);
    painter.setBrush(QColor(0x0b, 0x17, 0x33));
    painter.drawRoundedRect(QRectF(14, 18, 100, 72), 6, 6);
    const QColor green(0x78, 0xff, 0x8c);
    painter.setBrush(green);
    painter.drawRoundedRect(QRectF(50, 55, 24, 6), 2, 2);
    QPen prompt(green, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    painter.setBrush(Qt::NoBrush);
    const QPointF chevron[] = {{26, 36}, {42, 48}, {26, 60}};
    painter.drawPolyline(chevron, 3);
    const QColor bus(0x8a, 0xa0, 0xc8);
    painter.setPen(QPen(bus, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 110), QPointF(116, 110));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bus);
    for (const int x : {24, 56, 88}) {
        painter.drawRoundedRect(QRectF(x, 100, 16, 10), 2, 2);
    }
    // The painter must let go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

AAboutDlg::AAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    m_product = new QLabel(this);
    m_version = new QLabel(QString::fromLatin1(kProductVersion), this);
    m_legal = new QLabel(this);
    m_legal->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_product, 0, 1);
    layout->addWidget(m_version, 1, 1);
    layout->addWidget(m_legal, 2, 0, 1, 2);
    layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignCenter);
    if (ReadVersionStrings(QApplication::applicationFilePath().toStdString(), g_versionStrings)) {
        m_product->setText(QString::fromStdString(g_versionStrings.productName));
        m_legal->setText(QString::fromStdString(g_versionStrings.legalCopyright));
    }
    // Comes after the texts are set: the layout takes its size from them, and the centring needs
    // the final size.
    adjustSize();
    const QRect area = (parent != nullptr ? parent->window()->geometry()
                                          : QApplication::primaryScreen()->availableGeometry());
    // For a box 200 wide over a window 640 wide at x 100, the centres are 419 and 99, so the box
    // goes to x 320.
    move(area.center() - rect().center());
}

QString AAboutDlg::Product() const {
    return m_product->text();
}
QString AAboutDlg::Version() const {
    return m_version->text();
}
QString AAboutDlg::LegalNotice() const {
    return m_legal->text();
}

}  // namespace wexley
