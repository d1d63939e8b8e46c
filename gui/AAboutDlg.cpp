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
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 40, 90));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 3, 30, 24, 3, 3);
    painter.setPen(QColor(120, 255, 140));
    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 3, 30, 24), Qt::AlignCenter, QStringLiteral("W>"));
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
    adjustSize();
    const QRect area = (parent != nullptr ? parent->window()->geometry()
                                          : QApplication::primaryScreen()->availableGeometry());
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
