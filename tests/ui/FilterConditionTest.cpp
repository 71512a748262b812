// The search's test of one article: words with And or Or, the phrase, the case,
// and which text is searched.
#include "db/CFilterCondition.h"

#include <QTest>

namespace
{
// Only subject and sender are set; the default sender has a name and address, so the "sender" row
// can find "example.org" in it.
CArticleRow Row(const char* subject, const char* sender = "Ann <ann@example.org>")
{
    CArticleRow row;
    row.subject = subject;
    row.senderInfo = sender;
    return row;
}
} // namespace

class FilterConditionTest : public QObject
{
    Q_OBJECT
private slots:
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options"); // o: Or, p: phrase, c: case, s: sender, m: message, n: none
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expected");
        // In And mode each word may stand anywhere and in any order; without 'c' case is ignored,
        // so "Bar" counts as "bar".
        QTest::newRow("and: both words, any order") << "foo bar"
                                                    << ""
                                                    << "Bar of foo"
                                                    << "" << true;
        QTest::newRow("and: one word missing") << "foo bar"
                                               << ""
                                               << "food"
                                               << "" << false;
        QTest::newRow("and with case: Bar is not bar") << "foo bar"
                                                       << "c"
                                                       << "Bar of foo"
                                                       << "" << false;
        // Or mode finds words inside longer ones: "foo" is found in "food".
        QTest::newRow("or: a word inside a longer one") << "foo bar"
                                                        << "o"
                                                        << "food"
                                                        << "" << true;
        QTest::newRow("or: none of them") << "foo bar"
                                          << "o"
                                          << "baz"
                                          << "" << false;
        QTest::newRow("phrase found") << "foo bar"
                                      << "p"
                                      << "A FOO BAR story"
                                      << "" << true;
        QTest::newRow("phrase with the words apart") << "foo bar"
                                                     << "p"
                                                     << "Bar of foo"
                                                     << "" << false;
        // Blanks at the ends and between words are dropped, leaving the words foo and bar.
        QTest::newRow("runs of blanks are one separator") << "  foo   bar "
                                                          << ""
                                                          << "bar foo"
                                                          << "" << true;
        // Blanks only give no words, and that matches even with no field chosen.
        QTest::newRow("empty text matches all") << "   "
                                                << "n"
                                                << "anything"
                                                << "" << true;
        // With 'n' no field is searched, so a real word matches nothing.
        QTest::newRow("nothing to search in") << "foo"
                                              << "n"
                                              << "foo"
                                              << "" << false;
        QTest::newRow("sender") << "example.org"
                                << "s"
                                << "no"
                                << "" << true;
        // With 'm' the body is searched, and the subject is not (next row).
        QTest::newRow("message searches the body") << "eyepiece"
                                                   << "m"
                                                   << "eyepiece"
                                                   << "a Cheshire eyepiece" << true;
        QTest::newRow("message, not the subject") << "eyepiece"
                                                  << "m"
                                                  << "eyepiece"
                                                  << "nothing" << false;
        // The subject keeps the two leading blanks of a listed reply, and the phrase is still
        // found in it without regard to case.
        QTest::newRow("reply subject as listed") << "re: hello"
                                                 << "p"
                                                 << "  Re: Hello"
                                                 << "" << true;
        QTest::newRow("only A to Z are folded") << "\xc3\xa9t\xc3\xa9"
                                                << ""
                                                << "\xc3\x89T\xc3\x89"
                                                << "" << false;
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(bool, expected);
        // Maps the option letters onto the choices; andWords is always the opposite of orWords,
        // and the subject is searched only when none of 's', 'm' and 'n' is given.
        CFilterCondition::CChoices choices;
        choices.text = text.toStdString();
        choices.orWords = options.contains('o');
        choices.andWords = !choices.orWords;
        choices.phrase = options.contains('p');
        choices.matchCase = options.contains('c');
        choices.sender = options.contains('s');
        choices.message = options.contains('m');
        choices.subject = !choices.sender && !choices.message && !options.contains('n');
        const CFilterCondition condition(choices);
        const std::string subjectText = subject.toStdString();
        // The body is passed as its own argument, since the row carries only header fields.
        QCOMPARE(condition.Matches(Row(subjectText.c_str()), body.toStdString()), expected);
        // NeedsBody follows the message choice alone, which tells a caller whether a body must be
        // fetched before Matches.
        QCOMPARE(condition.NeedsBody(), choices.message);
    }

    void wordListIsLoweredUnlessCaseMatters()
    {
        CFilterCondition::CChoices choices;
        choices.text = " Foo  BAR ";
        // Words splits on runs of blanks and lowers each word when case does not matter: " Foo
        // BAR " gives foo and bar.
        QCOMPARE(CFilterCondition(choices).Words(), (std::vector<std::string>{"foo", "bar"}));
        choices.matchCase = true;
        // With matchCase the words keep their case.
        QCOMPARE(CFilterCondition(choices).Words(), (std::vector<std::string>{"Foo", "BAR"}));
        choices.phrase = true;
        // In phrase mode no word list is built; Text is the phrase trimmed at both ends, with the
        // inner blanks kept as typed.
        QVERIFY(CFilterCondition(choices).Words().empty());
        QCOMPARE(CFilterCondition(choices).Text(), std::string("Foo  BAR"));
    }
};

QTEST_MAIN(FilterConditionTest)
#include "FilterConditionTest.moc"
