/*
 * Shows the chat model's state and offers the actions that fit it. The widgets are built once in
 * the constructor; after that refresh alone decides what is visible, from a display value that
 * SettingsDisplay works out of the service. It runs at construction, on the service's
 * stateChanged, whenever the tab is shown and after a deletion. The buttons hand their work to the
 * service or to a callback of the settings services, and failures go out through the report
 * function.
 */
#include "integrations/views/AIModelTab.h"

#include "base/views/LabelledValue.h"
#include "integrations/ChatModelDownloads.h"
#include "integrations/SettingsDisplay.h"
#include "integrations/views/ModelDownloadActions.h"
#include "integrations/views/PanelStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

AIModelTab::AIModelTab(const SettingsServices& services, std::function<void(const SettingsResult&)> report, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_report(std::move(report))
{
    auto* layout = new QVBoxLayout(this);
    auto* stateBox = new QGroupBox(this);
    auto* form = new QFormLayout(stateBox);
    auto* statusRow = new QHBoxLayout;
    m_statusIcon = new QLabel(stateBox);
    m_spinner = new QProgressBar(stateBox);
    m_spinner->setRange(0, 0); // turning, not filling: the percentage says how far
    m_spinner->setMaximumWidth(60);
    m_spinner->setMaximumHeight(12);
    m_spinner->setTextVisible(false);
    m_spinner->setAccessibleName(QStringLiteral("Downloading"));
    m_statusText = new QLabel(stateBox);
    m_statusText->setAccessibleName(QStringLiteral("Status"));
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_spinner);
    statusRow->addWidget(m_statusText, 1);
    form->addRow(QStringLiteral("Status"), statusRow);
    // The caption is a member like its value, so that refresh can hide the whole row and not leave
    // a lone "Size" behind.
    m_sizeLabel = new QLabel(QStringLiteral("Size"), stateBox);
    m_size = new QLabel(stateBox);
    m_size->setAccessibleName(QStringLiteral("Size"));
    form->addRow(m_sizeLabel, m_size);
    m_locationLabel = new QLabel(QStringLiteral("Location"), stateBox);
    m_location = captionLabel({}, stateBox);
    // Lets the user select the path with the mouse and copy it.
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location->setAccessibleName(QStringLiteral("Location"));
    form->addRow(m_locationLabel, m_location);
    layout->addWidget(stateBox);

    m_actionsBox = new QGroupBox(this);
    auto* actionsBox = m_actionsBox;
    auto* actions = new QVBoxLayout(actionsBox);
    m_delete = new QPushButton(QStringLiteral("Delete Model"), actionsBox);
    m_delete->setAccessibleDescription(QStringLiteral("Removes the AI model file from this computer"));
    m_show = new QPushButton(QStringLiteral("Show in Folder"), actionsBox);
    m_show->setAccessibleDescription(QStringLiteral("Opens the folder that holds the AI model file"));
    m_download = new QPushButton(QStringLiteral("Download AI Model"), actionsBox);
    for (QPushButton* button : { m_delete, m_show, m_download }) {
        button->setAccessibleName(button->text());
        actions->addWidget(button);
    }
    setTone(m_delete, Tone::danger);
    connect(m_delete, &QPushButton::clicked, this, &AIModelTab::deleteModel);
    // The path is asked for at the click, so it is the service's current one and not that of
    // construction time. Without a revealFile callback the click does nothing.
    connect(m_show, &QPushButton::clicked, this, [this] {
        if (m_services.revealFile)
            m_services.revealFile(m_services.chatModel.modelFilePath());
    });
    connect(m_download, &QPushButton::clicked, this, &AIModelTab::downloadModel);
    layout->addWidget(actionsBox);
    layout->addStretch(1);

    connect(&m_services.chatModel, &ChatModelDownloads::stateChanged, this, &AIModelTab::refresh);
    // Has to come last: refresh dereferences the labels, buttons and boxes created above, which
    // are null until then.
    refresh();
}

void AIModelTab::showEvent(QShowEvent* event)
{
    // A file put into the folder by hand shows the next time the tab is drawn.
    refresh();
    QWidget::showEvent(event);
}

void AIModelTab::refresh()
{
    // One display value serves the whole pass, so the status, the rows and the buttons cannot
    // disagree with each other.
    const SettingsDisplay::AIModel display = SettingsDisplay::aiModel(m_services.chatModel);
    using Status = SettingsDisplay::AIModel::Status;
    // Spinner and icon share the status row and take turns: exactly one of them is visible in any
    // state.
    m_spinner->setVisible(display.status == Status::downloading);
    m_statusIcon->setVisible(display.status != Status::downloading);
    if (display.status == Status::downloading) {
        showLabelledValue(*m_statusText, QStringLiteral("Status"), display.percent);
        setTone(m_statusText, Tone::primary);
    } else {
        showModelPresence(m_statusIcon, m_statusText, display.status == Status::downloaded, QStringLiteral("Downloaded"));
    }
    // Size and location are optional. A missing one hides both caption and value, and the value is
    // given an empty text so that no earlier size or path is kept in the hidden label.
    m_sizeLabel->setVisible(display.size.has_value());
    m_size->setVisible(display.size.has_value());
    showLabelledValue(*m_size, QStringLiteral("Size"), display.size.value_or(QString()));
    m_locationLabel->setVisible(display.location.has_value());
    m_location->setVisible(display.location.has_value());
    showLabelledValue(*m_location, QStringLiteral("Location"), display.location.value_or(QString()));
    m_delete->setVisible(display.showsFileButtons);
    m_show->setVisible(display.showsFileButtons);
    m_download->setVisible(display.showsDownloadButton);
    // While downloading the section holds nothing, and an empty frame would look broken.
    m_actionsBox->setVisible(display.showsFileButtons || display.showsDownloadButton);
}

void AIModelTab::deleteModel()
{
    // The text is the title for a failed deletion. The refresh after it runs on success and
    // failure alike, since the tab must show what is there now and not what was asked for.
    deleteReported(m_services.chatModel, QStringLiteral("Couldn't Delete Model"), m_report);
    refresh();
}

void AIModelTab::downloadModel()
{
    // While the download runs, the percentage is kept current by stateChanged, which the
    // constructor connects to refresh.
    startReportedDownload(m_services.chatModel, this, m_report, [this] { refresh(); });
}

} // namespace pellora
