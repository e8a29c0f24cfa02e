/*
 * Builds the Updates page's widgets inside one group box and mirrors the update logic's
 * UpdateDisplay onto them. Apart from the summary list it reads through summary_, it keeps no
 * update state of its own. The constructor fixes the first look, with the captions, bar and report
 * hidden, and ends with reload() so the notes show at once. showDisplay then overwrites the
 * captions, bar, button, key text and report from each snapshot. load and save move the check box
 * and the address between the widgets and Settings, and save passes the address through
 * serverAddress() so an address that is not accepted never reaches the settings.
 */
#include "updates/qt/updates_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "updates/update_texts.h"

namespace tn {

namespace {

// The length is passed explicitly, so the view needs no terminating NUL and the text is not cut at
// one.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The bar holds an int; byte counts beyond it are scaled down together, so the bar still shows the share.
int barValue(std::int64_t value, std::int64_t max) {
    // When the maximum fits in an int, the value is only clamped to 0..INT_MAX and the bar's own
    // range does the rest.
    if (max <= INT_MAX) return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
    // Otherwise value and maximum are divided by the same factor max / INT_MAX + 1. With a maximum
    // of 5,000,000,000 the factor is 3, so the maximum shows as 1,666,666,666 and a value of
    // 2,500,000,000 as 833,333,333, still half the bar.
    return static_cast<int>(value / (max / INT_MAX + 1));
}

}  // namespace

UpdatesPage::UpdatesPage(const TextList& summary, QPlainTextEdit* error_log, QWidget* parent)
    : QWidget(parent), summary_(summary) {
    setObjectName(QStringLiteral("UpdatesTAB1"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Update Settings"));
    outer->addWidget(group);
    auto* layout = new QVBoxLayout(group);

    auto* version_row = new QHBoxLayout;
    auto* Label8 = new QLabel(QStringLiteral("Current Version:"));
    Label8->setObjectName(QStringLiteral("Label8"));
    VersionLabel = new QLabel(QStringLiteral("000000000000"));
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    version_row->addWidget(Label8);
    version_row->addWidget(VersionLabel, 1);
    layout->addLayout(version_row);

    auto* address_row = new QHBoxLayout;
    address_row->addWidget(new QLabel(QStringLiteral("Update Server:")));
    ServerAddressEdit = new QLineEdit;
    ServerAddressEdit->setObjectName(QStringLiteral("ServerAddressEdit"));
    ServerAddressEdit->setToolTip(
        QStringLiteral("The address of the update server, saved with the settings"));
    address_row->addWidget(ServerAddressEdit, 1);
    layout->addLayout(address_row);
    ServerAddressHint = new QLabel(
        QStringLiteral("The address must start with http:// or https:// and end with /; it is not saved."));
    ServerAddressHint->setObjectName(QStringLiteral("ServerAddressHint"));
    ServerAddressHint->setWordWrap(true);
    ServerAddressHint->hide();
    layout->addWidget(ServerAddressHint);
    // The hint is visible exactly while the typed text is not an accepted address. textChanged is
    // not emitted for the initial empty text, so the hint stays hidden until the first edit or
    // setServerAddress call.
    connect(ServerAddressEdit, &QLineEdit::textChanged, this,
            [this] { ServerAddressHint->setVisible(!serverAddress()); });

    auto* key_row = new QHBoxLayout;
    UpdateKeyLabel = new QLabel;
    UpdateKeyLabel->setObjectName(QStringLiteral("UpdateKeyLabel"));
    UpdateKeyLabel->setWordWrap(true);
    UpdateKeyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    key_row->addWidget(UpdateKeyLabel, 1);
    auto* PinKeyButton = new QPushButton(QStringLiteral("Pin Update Key..."));
    PinKeyButton->setObjectName(QStringLiteral("PinKeyButton"));
    PinKeyButton->setToolTip(QStringLiteral("Choose the update server's public key file"));
    connect(PinKeyButton, &QPushButton::clicked, this, &UpdatesPage::pinKeyClicked);
    key_row->addWidget(PinKeyButton, 0, Qt::AlignTop);
    layout->addLayout(key_row);

    AutoUpdateEnableCheckBox = new QCheckBox(QStringLiteral("Enable Automatic Updates (recommended)"));
    AutoUpdateEnableCheckBox->setObjectName(QStringLiteral("AutoUpdateEnableCheckBox"));
    // This is only the default before load(), which replaces it with the automatic-updates
    // setting.
    AutoUpdateEnableCheckBox->setChecked(true);
    layout->addWidget(AutoUpdateEnableCheckBox);

    ManualUpdateButton = new QPushButton(QStringLiteral("Check For Updates"));
    ManualUpdateButton->setObjectName(QStringLiteral("ManualUpdateButton"));
    ManualUpdateButton->setToolTip(QStringLiteral("Click here to check for updates now"));
    connect(ManualUpdateButton, &QPushButton::clicked, this, &UpdatesPage::manualUpdateClicked);
    layout->addWidget(ManualUpdateButton, 0, Qt::AlignLeft);

    PleaseWaitLabel = new QLabel(QStringLiteral("Please wait while updates are downloaded"));
    PleaseWaitLabel->setObjectName(QStringLiteral("PleaseWaitLabel"));
    PleaseWaitLabel->hide();
    layout->addWidget(PleaseWaitLabel);
    DownloadStatusLabel = new QLabel(QStringLiteral("0"));
    DownloadStatusLabel->setObjectName(QStringLiteral("DownloadStatusLabel"));
    DownloadStatusLabel->hide();
    layout->addWidget(DownloadStatusLabel);
    UpdateProgressBar = new QProgressBar;
    UpdateProgressBar->setObjectName(QStringLiteral("UpdateProgressBar"));
    // This range holds only until the first showDisplay, which sets it from bar_max.
    UpdateProgressBar->setRange(0, 30);
    UpdateProgressBar->setValue(0);
    UpdateProgressBar->hide();
    layout->addWidget(UpdateProgressBar);

    UpdateReportLabel = new QLabel;
    UpdateReportLabel->setObjectName(QStringLiteral("UpdateReportLabel"));
    // The report names what the server sent: shown as it stands, never as markup.
    UpdateReportLabel->setTextFormat(Qt::PlainText);
    UpdateReportLabel->setWordWrap(true);
    UpdateReportLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    UpdateReportLabel->hide();
    layout->addWidget(UpdateReportLabel);

    UpdateSummary = new QPlainTextEdit;
    UpdateSummary->setObjectName(QStringLiteral("UpdateSummary"));
    UpdateSummary->setReadOnly(true);
    UpdateSummary->setToolTip(QStringLiteral("These are the notes from the most recent update"));
    layout->addWidget(UpdateSummary, 1);
    // error_log may be null. When it is given, addWidget moves it into this page's layout and it
    // is shown explicitly.
    if (error_log) {
        layout->addWidget(error_log, 1);
        error_log->show();
    }
    // Fills UpdateSummary from summary_ right away, so the notes of the last update show before
    // any run.
    reload();
}

void UpdatesPage::showDisplay(const UpdateDisplay& d) {
    VersionLabel->setText(text(d.version));
    PleaseWaitLabel->setText(text(d.please_wait_caption));
    PleaseWaitLabel->setVisible(d.please_wait_visible);
    // The range goes through barValue with itself as the maximum, so a range beyond int is scaled
    // by the same factor as the position on the next line.
    UpdateProgressBar->setRange(0, barValue(d.bar_max, d.bar_max));
    UpdateProgressBar->setValue(barValue(d.bar_position, d.bar_max));
    UpdateProgressBar->setVisible(d.bar_visible);
    DownloadStatusLabel->setText(text(d.status_text));
    DownloadStatusLabel->setVisible(d.status_visible);
    // The button is disabled when the logic withholds manual checks or while a check runs. busy
    // also swaps its caption below.
    ManualUpdateButton->setEnabled(d.manual_enabled && !d.busy);
    ManualUpdateButton->setText(d.busy ? QStringLiteral("Update Running...")
                                       : QStringLiteral("Check For Updates"));
    UpdateKeyLabel->setText(text(d.key_status));
    UpdateReportLabel->setText(text(d.report));
    // An empty report hides the label, so no empty red line takes space.
    UpdateReportLabel->setVisible(!d.report.empty());
}

// The text is taken as typed, without trimming. isUpdateServerAddress alone decides whether it
// counts.
std::optional<std::string> UpdatesPage::serverAddress() const {
    std::string address = ServerAddressEdit->text().toStdString();
    if (!isUpdateServerAddress(address)) return std::nullopt;
    return address;
}

void UpdatesPage::setServerAddress(const std::string& address) {
    ServerAddressEdit->setText(text(address));
}

void UpdatesPage::reload() {
    QStringList lines;
    for (const std::string_view line : summary_)
        lines.append(text(line));
    // The lines are joined with '\n' only, so the last line gets no trailing break.
    UpdateSummary->setPlainText(lines.join(QLatin1Char('\n')));
}

void UpdatesPage::load(const Settings& settings) {
    AutoUpdateEnableCheckBox->setChecked(settings.yes(setting::kAutomaticUpdates));
    // The setting comes as a view and is copied, because setServerAddress takes a std::string.
    setServerAddress(std::string(settings.line(setting::kServerBaseAddress)));
}

void UpdatesPage::save(Settings& settings) const {
    settings.setYes(setting::kAutomaticUpdates, AutoUpdateEnableCheckBox->isChecked());
    // The automatic-updates flag is always written. The address is written only when
    // serverAddress() accepts it, so an unaccepted address leaves the stored one as it was.
    if (const auto address = serverAddress()) settings.set(setting::kServerBaseAddress, *address);
}

}  // namespace tn
