#include "app/views/MainWindow.h"

#include "store/views/StoreBackedView.h"

#include <QSplitter>
#include <QWidget>

namespace pellora {

MainWindow::MainWindow(ModelContainerResult store, bool underTestHarness, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Pellora AI"));
    resize(defaultWidth, defaultHeight);
    m_content = new StoreBackedView(
        std::move(store), [this](ModelContainer& container) { return makeColumns(container); },
        underTestHarness, this);
    setCentralWidget(m_content);
}

QWidget* MainWindow::makeColumns(ModelContainer&)
{
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->setObjectName(QStringLiteral("mainColumns"));
    columns->setChildrenCollapsible(false);
    for (const char* name : {"sidebar", "noteList", "detailPane"}) {
        auto* column = new QWidget(columns);
        column->setObjectName(QString::fromLatin1(name));
        column->setMinimumWidth(180);
        columns->addWidget(column);
    }
    columns->setSizes({220, 340, defaultWidth - 560});
    columns->setStretchFactor(2, 1);
    return columns;
}

} // namespace pellora
