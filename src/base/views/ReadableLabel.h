#pragma once

#include "base/views/AccessibleReadOnlyText.h"

#include <QAccessibleWidget>
#include <QLabel>

namespace pellora {

// A label whose text a screen reader reads. Qt's own label object gives a reader its name alone,
// so a label named for what it is ("Answer") never gives what it says; this one's object also
// has a text interface holding readableText().
class ReadableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ReadableLabel(QWidget* parent = nullptr);

    // What a reader reads: the text as shown, without mark-up.
    virtual QString readableText() const;
    // Where the text from start to end (offsets of readableText) is drawn, in this label's
    // coordinates; none for an empty range.
    QRect textRangeRect(int start, int end) const;
};

// The object a screen reader meets for a ReadableLabel: a label ("static text") named by its
// accessible name, or by its text when it has none, whose text is read through its text
// interface. Subclasses add parts (the links of an answer).
class ReadableLabelAccessible : public QAccessibleWidget, public AccessibleReadOnlyText {
public:
    explicit ReadableLabelAccessible(ReadableLabel* label);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    using AccessibleReadOnlyText::text;

    QString readableText() const override;
    std::pair<int, int> selectedRange() const override;
    void selectRange(int start, int end) override;
    QRect rangeRect(int start, int end) const override;

protected:
    ReadableLabel* label() const { return static_cast<ReadableLabel*>(widget()); }
};

} // namespace pellora
