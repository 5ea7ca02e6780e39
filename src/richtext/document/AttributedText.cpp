/*
 * Stores text as one string plus a sorted list of runs that cover it without gaps, and finds
 * paragraphs in plain strings. The run list is shared between copies until one of them writes.
 * Edits follow one pattern: clamp the range, split runs at its borders, change the runs in
 * between, shift the later starts if the length changed, and merge equal neighbours again. Text
 * and runs must change together, since positions are looked up by run start.
 */
#include "richtext/document/AttributedText.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pellora {

const std::vector<AttributedText::Run>& AttributedText::SharedRuns::read() const
{
    // Lets a text without a run list be read without allocating one.
    static const std::vector<Run> none;
    return m_runs ? *m_runs : none;
}

// Detaches this copy's run list before handing it out for change. A reference obtained from read()
// beforehand may still point at the old, shared list.
std::vector<AttributedText::Run>& AttributedText::SharedRuns::write()
{
    // A count read while another thread drops its copy can only be too high: an extra copy.
    if (!m_runs)
        m_runs = std::make_shared<std::vector<Run>>();
    else if (m_runs.use_count() > 1)
        m_runs = std::make_shared<std::vector<Run>>(*m_runs);
    return *m_runs;
}

std::vector<AttributedText::Run> AttributedText::SharedRuns::take() &&
{
    // Moves the list out only when this is its sole owner; otherwise other texts still need it and
    // it is copied.
    std::vector<Run> runs = m_runs && m_runs.use_count() == 1 ? std::move(*m_runs) : read();
    m_runs.reset();
    return runs;
}

AttributedText::AttributedText(const QString& text, const SharedAttributes& attributes)
    : m_text(text)
{
    // An empty text has no runs, rather than one run of length 0.
    if (!m_text.isEmpty())
        m_runs.write().push_back(Run{0, int(m_text.size()), attributes});
}

AttributedText AttributedText::fromRuns(QString text, std::vector<Run> runs)
{
    // Returned as an empty text when a length is negative or the lengths do not add up to the text
    // size. The starts passed in are ignored and computed again. Lengths 2, 0, 3, 1 with
    // attributes A, B, A, C become a run of 5 at 0 with A and a run of 1 at 5 with C.
    AttributedText result;
    long long total = 0;
    for (const Run& run : runs) {
        if (run.length < 0)
            return result;
        total += run.length;
    }
    if (total != text.size())
        return result;
    // Compacted in place: a body's runs can take megabytes, so they are not copied.
    size_t write = 0;
    int start = 0;
    for (size_t read = 0; read < runs.size(); ++read) {
        if (runs[read].length == 0)
            continue;
        if (write > 0 && runs[write - 1].attributes == runs[read].attributes) {
            runs[write - 1].length += runs[read].length;
        } else {
            // Skips moving an element onto itself, which could lose its contents.
            if (write != read)
                runs[write] = std::move(runs[read]);
            runs[write].start = start;
            ++write;
        }
        start = runs[write - 1].end();
    }
    runs.resize(write);
    result.m_text = std::move(text);
    result.m_runs = SharedRuns(std::move(runs));
    return result;
}

std::pair<QString, std::vector<AttributedText::Run>> AttributedText::release() &&
{
    std::pair<QString, std::vector<Run>> parts(std::move(m_text), std::move(m_runs).take());
    // A moved-from string has no specified value, so it is cleared to match the run list that was
    // given up.
    m_text.clear();
    return parts;
}

int AttributedText::runIndexAt(int position) const
{
    if (m_runs.read().empty())
        return -1;
    position = std::clamp(position, 0, length() - 1);
    // Finds the first run starting after the position; the one before it holds the position. With
    // starts 0, 4 and 9, position 6 finds index 2 and returns 1.
    auto it = std::upper_bound(m_runs.read().begin(), m_runs.read().end(), position,
                               [](int pos, const Run& run) { return pos < run.start; });
    return int(it - m_runs.read().begin()) - 1;
}

const AttributedText::Run& AttributedText::runAt(int position) const
{
    static const Run empty;
    const int index = runIndexAt(position);
    return index < 0 ? empty : m_runs.read()[size_t(index)];
}

// Makes a run begin exactly at position and returns its index. Callers must pass a position inside
// a non-empty text. Splitting a run of 10 at 0 by position 4 leaves a run of 4 at 0 and one of 6
// at 4, and returns 1.
int AttributedText::splitAt(int position)
{
    const int index = runIndexAt(position);
    Run& run = m_runs.write()[size_t(index)];
    if (run.start == position)
        return index;
    // Built before the run is shortened, because the tail's length depends on the old end.
    Run tail{position, run.end() - position, run.attributes};
    run.length = position - run.start;
    m_runs.write().insert(m_runs.write().begin() + index + 1, std::move(tail));
    return index + 1;
}

std::pair<int, int> AttributedText::splitAround(int position, int end)
{
    // The start is split first: the later split at end only inserts behind it, so first stays
    // valid. The result is a half-open index range.
    const int first = position == 0 ? 0 : splitAt(position);
    // The end of the text has no run starting there, and runIndexAt would clamp it to the last
    // character.
    const int last = end == length() ? int(m_runs.write().size()) : splitAt(end);
    return {first, last};
}

void AttributedText::coalesce(int firstIndex, int lastIndex)
{
    // One compaction pass over [firstIndex - 1, lastIndex], then one erase.
    firstIndex = std::max(firstIndex, 1);
    lastIndex = std::min(lastIndex, int(m_runs.read().size()) - 1);
    if (firstIndex > lastIndex)
        return;
    std::vector<Run>& runs = m_runs.write();
    int write = firstIndex - 1;
    for (int read = firstIndex; read <= lastIndex; ++read) {
        if (runs[size_t(write)].attributes == runs[size_t(read)].attributes) {
            runs[size_t(write)].length += runs[size_t(read)].length;
        } else {
            ++write;
            if (write != read)
                runs[size_t(write)] = std::move(runs[size_t(read)]);
        }
    }
    // Runs after write up to lastIndex were merged or moved forward, so they are leftovers.
    runs.erase(runs.begin() + write + 1, runs.begin() + lastIndex + 1);
}

void AttributedText::shiftStarts(int fromIndex, int delta)
{
    std::vector<Run>& runs = m_runs.write();
    for (size_t i = size_t(std::max(fromIndex, 0)); i < runs.size(); ++i)
        runs[i].start += delta;
}

void AttributedText::append(const QString& text, const SharedAttributes& attributes)
{
    if (text.isEmpty())
        return;
    // Taken before the string grows, since this is where the new run starts.
    const int start = length();
    m_text += text;
    if (!m_runs.write().empty() && m_runs.write().back().attributes == attributes)
        m_runs.write().back().length += int(text.size());
    else
        m_runs.write().push_back(Run{start, int(text.size()), attributes});
}

void AttributedText::append(const AttributedText& other)
{
    // Goes through the other overload, so equal attributes at the seam merge into one run.
    for (const Run& run : other.m_runs.read())
        append(other.m_text.mid(run.start, run.length), run.attributes);
}

void AttributedText::insert(int position, const QString& text, const SharedAttributes& attributes)
{
    if (text.isEmpty())
        return;
    position = std::clamp(position, 0, length());
    if (position == length()) {
        append(text, attributes);
        return;
    }
    const int index = position == 0 ? 0 : splitAt(position);
    m_text.insert(position, text);
    m_runs.write().insert(m_runs.write().begin() + index, Run{position, int(text.size()), attributes});
    // The run after the inserted one still has its old start and must move before the next lookup.
    shiftStarts(index + 1, int(text.size()));
    coalesce(index, index + 1);
}

void AttributedText::remove(int position, int count)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    if (count == 0)
        return;
    const auto [first, last] = splitAround(position, position + count);
    m_runs.write().erase(m_runs.write().begin() + first, m_runs.write().begin() + last);
    m_text.remove(position, count);
    shiftStarts(first, -count);
    // Removal creates just one new pair of neighbours: the run before the gap and the one now at
    // first.
    coalesce(first, first);
}

void AttributedText::replace(int position, int count, const QString& text, const SharedAttributes& attributes)
{
    // Clamped here so that remove and insert work from the same position.
    position = std::clamp(position, 0, length());
    remove(position, count);
    insert(position, text, attributes);
}

void AttributedText::setAttributes(int position, int count, const SharedAttributes& attributes)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    if (count == 0)
        return;
    const auto [first, last] = splitAround(position, position + count);
    std::vector<Run>& runs = m_runs.write();
    for (int i = first; i < last; ++i)
        runs[size_t(i)].attributes = attributes;
    // Joins the range into one run and also checks its neighbours on both sides.
    coalesce(first, last);
}

void AttributedText::modifyAttributes(int position, int count,
                                      const std::function<void(TextAttributes&)>& change)
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    if (count == 0)
        return;
    const auto [first, last] = splitAround(position, position + count);
    std::vector<Run>& runs = m_runs.write();
    // Each distinct set is changed once; the changed sets are shared like the ones they replace.
    // Keyed by a record's address; each entry keeps that record alive, so no address is reused.
    std::unordered_map<const TextAttributes*, std::pair<SharedAttributes, SharedAttributes>> changedFor;
    AttributeSets changedSets;
    for (int i = first; i < last; ++i) {
        SharedAttributes& attributes = runs[size_t(i)].attributes;
        auto known = changedFor.find(&attributes.get());
        // The callback runs once per distinct attribute record, not once per run, so it must not
        // count runs or depend on position. Three runs sharing one record lead to a single call.
        if (known == changedFor.end()) {
            TextAttributes changed = attributes.get();
            change(changed);
            // An unchanged set stays (and is found by a changed one equal to it).
            SharedAttributes result = changed == attributes.get() ? changedSets.intern(attributes)
                                                                  : changedSets.intern(std::move(changed));
            known = changedFor.emplace(&attributes.get(), std::make_pair(attributes, std::move(result))).first;
        }
        attributes = known->second.second;
    }
    coalesce(first, last);
}

AttributedText AttributedText::mid(int position, int count) const
{
    position = std::clamp(position, 0, length());
    count = std::clamp(count, 0, length() - position);
    AttributedText result;
    if (count == 0)
        return result;
    const int end = position + count;
    // Starts at the run holding position and clips the outer runs. With runs of 4 at 0 and 6 at 4,
    // mid(2, 5) gives runs of 2 at 0 and 3 at 2.
    for (int i = runIndexAt(position); i < int(m_runs.read().size()) && m_runs.read()[size_t(i)].start < end; ++i) {
        const Run& run = m_runs.read()[size_t(i)];
        const int from = std::max(run.start, position);
        const int to = std::min(run.end(), end);
        result.append(m_text.mid(from, to - from), run.attributes);
    }
    return result;
}

std::size_t AttributedText::memoryBytes() const
{
    const std::vector<Run>& runs = m_runs.read();
    std::size_t bytes = std::size_t(m_text.capacity()) * sizeof(QChar) + runs.capacity() * sizeof(Run);
    std::unordered_set<const TextAttributes*> counted;
    for (const Run& run : runs) {
        const TextAttributes& attributes = run.attributes.get();
        // Runs can share a record, so its size and attachment are added only the first time it is
        // met.
        if (!counted.insert(&attributes).second)
            continue;
        bytes += sizeof(TextAttributes);
        if (attributes.attachment)
            bytes += std::size_t(attributes.attachment->contents.size());
    }
    return bytes;
}

bool isParagraphSeparator(QChar c)
{
    const char16_t u = c.unicode();
    // U+2028 is left out, so a line separator stays inside its paragraph.
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x0085;
}

namespace {

// Length of the terminator at index (2 for CR LF), or 0 when there is none.
int terminatorLength(const QString& text, int index)
{
    if (index >= text.size() || !isParagraphSeparator(text[index]))
        return 0;
    if (text[index] == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n')
        return 2;
    return 1;
}

} // namespace

// Returns the start, the end of the content and the end including the terminator. In "ab\r\ncd",
// position 3 is moved back onto the CR and gives 0, 2, 4; position 4 gives 4, 6, 6.
ParagraphSpan paragraphAt(const QString& text, int position)
{
    const int size = int(text.size());
    position = std::clamp(position, 0, size);
    // A position on the LF of a CR LF pair belongs to the paragraph the CR ends.
    if (position > 0 && position < size && text[position] == u'\n' && text[position - 1] == u'\r')
        --position;
    int start = position;
    while (start > 0 && !isParagraphSeparator(text[start - 1]))
        --start;
    if (start == size && size > 0 && position == size) {
        // At the very end after a terminator: the empty last paragraph.
        return ParagraphSpan{size, size, size};
    }
    int contentEnd = position;
    while (contentEnd < size && !isParagraphSeparator(text[contentEnd]))
        ++contentEnd;
    return ParagraphSpan{start, contentEnd, contentEnd + terminatorLength(text, contentEnd)};
}

std::vector<ParagraphSpan> paragraphsIn(const QString& text, int from, int to)
{
    std::vector<ParagraphSpan> result;
    const int size = int(text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    ParagraphSpan span = paragraphAt(text, from);
    result.push_back(span);
    // Stops once the range is covered. For "a\nb" the range 0 to 2 gives one paragraph, because
    // the first already ends at 2, while 0 to 3 gives two. At least one span is returned, even for
    // an empty range.
    while (span.end < to) {
        const int start = span.end;
        int contentEnd = start;
        while (contentEnd < size && !isParagraphSeparator(text[contentEnd]))
            ++contentEnd;
        span = ParagraphSpan{start, contentEnd, contentEnd + terminatorLength(text, contentEnd)};
        result.push_back(span);
    }
    return result;
}

} // namespace pellora
