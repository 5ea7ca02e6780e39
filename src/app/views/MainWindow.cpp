#include "app/views/MainWindow.h"

#include <QSplitter>
#include <QWidget>

namespace pellora {

MainWindow::MainWindow(bool emptyContent, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pellora AI"));
    resize(defaultWidth, defaultHeight);
    if (emptyContent) {
        setCentralWidget(new QWidget(this));
        return;
    }
    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setObjectName(QStringLiteral("mainColumns"));
    m_columns->setChildrenCollapsible(false);
    const char* names[] = {"sidebar", "noteList", "detailPane"};
    for (const char* name : names) {
        auto* column = new QWidget(m_columns);
        column->setObjectName(QString::fromLatin1(name));
        column->setMinimumWidth(180);
        m_columns->addWidget(column);
    }
    m_columns->setSizes({220, 340, defaultWidth - 560});
    m_columns->setStretchFactor(2, 1);
    setCentralWidget(m_columns);
}

} // namespace pellora
