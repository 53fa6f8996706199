#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct ToolButton
{
    const char* name;
    const char* picture;
    const char* tip;
};

// Grid order, row by row; the tool type is the index.
const ToolButton kToolButtons[] = {
    {"SEGMENT", ":/res/aa/01.png", "线段"},
    {"LINE", ":/res/aa/02.png", "直线"},
    {"FIBONACCIARCS", ":/res/aa/03.png", "黄金分割弧"},
    {"FIBONACCILINES", ":/res/aa/04.png", "黄金分割线"},
    {"GANNLINE", ":/res/aa/05.png", "甘氏（江恩）线"},
    {"SPEEDRESISTANCELINES", ":/res/aa/06.png", "阻速线"},
    {"HILEXS", ":/res/aa/07.png", "黄金螺线"},
    {"FIBONACCICYCLELINES", ":/res/aa/08.png", "黄金周期线"},
    {"CYCLELINES", ":/res/aa/09.png", "等距周期"},
    {"RECTANGLE", ":/res/aa/10.png", "商品箱"},
    {"ELLIPSE", ":/res/aa/11.png", "椭圆分析"},
    {"EQUIDISTANTCHANNELLINES", ":/res/aa/12.png", "等距平行线"},
};
} // namespace

KxQuillonLua_AnalysisAlgorithm::KxQuillonLua_AnalysisAlgorithm(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("KxQuillonLua_AnalysisAlgorithm");
    resize(134, 265);
    setStyleSheet("QLabel, QPushButton { color: white; }"
                  "QPushButton { border: 1px solid white; }"
                  "QPushButton:hover { background: darkgray; }"
                  "QPushButton:pressed { background: gray; }");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 1, 1, layout->contentsMargins().bottom());
    layout->addSpacerItem(new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    int index = 0;
    for (const ToolButton& tool : kToolButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(tool.name);
        button->setFlat(true);
        button->setMaximumSize(23, 23);
        button->setIcon(QIcon(tool.picture));
        button->setToolTip(QString::fromUtf8(tool.tip));
        grid->addWidget(button, index / 4, index % 4);
        ++index;
    }
    layout->addLayout(grid);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(2);
    form->setVerticalSpacing(2);
    form->setContentsMargins(0, 0, 4, 0);
    auto addRow = [&](const char* labelName, const char* text, QWidget* field, const char* fieldName) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(labelName);
        label->setIndent(5);
        field->setObjectName(fieldName);
        form->addRow(label, field);
    };
    addRow("label", "名称：", new QLineEdit(this), "lineEdit");
    addRow("label_2", "说明：", new QLineEdit(this), "lineEdit_2");
    auto* penColor = new QComboBox(this);
    auto* fillColor = new QComboBox(this);
    addRow("label_3", "颜色：", penColor, "comboBox");
    addRow("label_5", "形状：", new QComboBox(this), "comboBox_2");
    addRow("label_6", "粗细：", new QComboBox(this), "comboBox_3");
    addRow("label_4", "填充色：", fillColor, "comboBox_5");
    layout->addLayout(form);

    auto* select = new QCheckBox(QString::fromUtf8("选择"), this);
    select->setObjectName("checkBox");
    select->hide();
    layout->addWidget(select);
    layout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    for (const QString& name : QColor::colorNames()) {
        const QColor color(name);
        colors.append(color);
        QPixmap swatch(12, 12);
        swatch.fill(color);
        penColor->addItem(QIcon(swatch), name);
        fillColor->addItem(QIcon(swatch), name);
    }
}
