/*
 * Supplies the text pages as numbered lines for the drawing tool. A call builds a fresh vector
 * whose entries pair a row with a view of a string literal, so the text outlives any copy of the
 * vector. PlaceLines in the tool puts an entry at column 1 of its row; rows that no entry names
 * keep what the canvas held, which gives blank lines, the table and the logo their room. The
 * functions share no state and can be called in any order.
 */
#include "screens/tools/documents.h"

namespace screens::art {

// Lines 6-18 of Areas are a table and are laid out by the drawing code.
std::vector<DocumentLine> AreasLines() {
  // The jump from 4 to 21 leaves room for AreasTable, whose 13 entries take rows 6 to 18. The
  // signs in 21-23 explain its markers, the count in 24 is typed text, and 27-32 mention bases by
  // tag, so a change to the table has to be followed up here by hand.
  return {
      {1, "Vantornet is the official mail network of the ruvo and kalmisar art groups."},
      {2, "         Even so, every sysop who cares about the scene is welcome to apply."},
      {4, "The message bases carried on the network:"},
      {21, "     !  sysop access: only sysops of member boards read and post here"},
      {22, "     %  members of ruvo only"},
      {23, "     *  members of kalmisar only"},
      {24, "     13 message bases listed."},
      {26, "Removed: PHREAK, MODEMS, TRADING and GAMES are no longer carried on the net."},
      {27, "          PHREAK was never used, MODEMS and TRADING moved into TECH and"},
      {28, "          BBSADS, and GAMES went quiet.  Ask a coordinator if you want one"},
      {29, "          of them back."},
      {31, "SYSOPS, NODELIST and TEST are mandatory for every member board.  The private"},
      {32, "bases RUVO and KALMISAR are used while a group plans a release and does not"},
      {33, "want it read by everyone before it is out."},
  };
}

// The caller gives this page 27 rows and notes that 24-27 never come into view. PlaceLines accepts
// numbers up to 27, so text added past 23 would be drawn without complaint and still not be seen.
std::vector<DocumentLine> RulesLines() {
  // Further lines of a rule are indented by three to stand under its first word. Rule one takes
  // 1-2, 3 stays blank and rule two starts at 4, so a rule that grows by a line moves the numbers
  // of those below it.
  return {
      {1, "x  No flame wars.  Argue about art all you like, but keep it off the people"},
      {2, "   and keep it off the network. x"},
      {4, "x  Keep one-line messages to a minimum: a reply that only says \"me too\""},
      {5, "   costs every node a little to carry.  Signatures should be short, four"},
      {6, "   lines at the most. x"},
      {8, "x  If your application is turned down, please do not pester the"},
      {9, "   coordinators.  Fix what was wrong and apply again in a month. x"},
      {11, "x  Stay in touch and poll your hub regularly.  A board that has not made"},
      {12, "   contact for a month is dropped from the node list. x"},
      {14, "x  Your board must have been up for more than two months before you apply;"},
      {15, "   we want boards that will still be here next year. x"},
      {17, "x  You must know how to set up a network and a front-end mailer yourself."},
      {18, "   The coordinators answer questions, but they will not install your"},
      {19, "   software for you. x"},
      {21, "x  No more than two member boards in one area code, so that the net stays"},
      {22, "   spread out and no one city carries the traffic for everybody else."},
      {23, "   Welcome aboard. x"},
  };
}

// Numbers count from the top of the canvas, logo included. PlaceLines would accept 14 too, but it
// runs after the logo is drawn, and the line would land on the row that holds N, E and T.
std::vector<DocumentLine> NewsLines() {
  // The figures depend on each other: 12 area codes at two boards each, the limit in RulesLines,
  // allow 24 boards, and 23 are claimed here. Keep that true when changing the count, the codes or
  // the limit.
  return {
      {18, "           Thanks go out to everyone who helped put this application together:"},
      {19, "       the code, the art and the testing were all done by members, for free."},
      {20, "       Quill drew the screens, and ruvo and kalmisar found the bugs."},
      {22, "           Vantornet has been back for one month now.  In that time 23 boards"},
      {23, "       have joined, and 9 of them already poll by e-mail instead of calling"},
      {24, "       long distance.  That is more than we hoped for.  A big thank you to"},
      {25, "       ruvo and kalmisar for standing behind the network, and to every sysop"},
      {26, "       who took the time to apply."},
      {28, "           Sysops: please put this program online on your board so that others"},
      {29, "       can find it.  Network matters now have their own e-mail address,"},
      {30, "       coordinators@vantornet.example.net; use it rather than our own."},
      {32, "           The network now has member boards in these area codes:"},
      {34, "      201   212   303   312   404   415   503   612   713   801   902   916"},
      {36, "           Keep the art coming!"},
      {38, "      -- the Vantornet coordinators"},
  };
}

// The last text is on 18 and the caller gives the page 24 rows, the height it notes as never
// scrolling. Six more lines fit before that height would have to change.
std::vector<DocumentLine> ContactLines() {
  // The names in 5-7 are padded to nine characters so that the dashes stand in column 10: a
  // six-letter name takes three blanks, a five-letter one four.
  return {
      {1, "   E-mail is the best way to reach the coordinators: it is quick, it costs"},
      {2, "you no more than a local call, and we read it every day.  Write to any of"},
      {3, "these three and you will have an answer within the week:"},
      {5, "Marrow   - marrow@vantornet.example.net (network coordinator)"},
      {6, "Tinfoil  - tinfoil@ruvo.example.org (ruvo coordinator)"},
      {7, "Sleet    - sleet@kalmisar.example.com (kalmisar coordinator)"},
      {9, "   If e-mail is no good to you, look up a member board in the node list and"},
      {10, "leave a message for its sysop, who can pass your application on.  You can"},
      {11, "also call the network's headquarters board, The Quarry, at 555-0142 and"},
      {12, "upload it to the applications area, or send the file by netmail to the hub"},
      {13, "at 77:100/0.  Crash mail is fine; the hub is polled every night, so it will"},
      {14, "not wait long."},
      {16, "   On IRC, try #vantornet or #ruvo on irc.example.net: someone there usually"},
      {17, "has the latest copy of this application and can answer questions about"},
      {18, "it."},
  };
}

// Of the 48 rows the caller gives this page, 44 is the last that can be seen, and the text already
// ends there. Adding a line means cutting another or making the canvas taller.
std::vector<DocumentLine> InternetoLines() {
  // TEST in 19 and SYSOPS in 40 are tags from AreasTable, and the hub's node address in 21 is
  // repeated in 13 of ContactLines. "The address above" in 40 means the one in 27, which has to
  // stay higher on the page.
  return {
      {1, "    Hello, and welcome to the Interneto guide.  If your board is a long way"},
      {2, "from the hub, you do not have to pay for long distance calls to take part"},
      {3, "in Vantornet: you can send and receive all of the network's mail by e-mail."},
      {4, "This page tells you how."},
      {6, "        Vantornet was started again because the scene needed a place to talk"},
      {7, "that did not depend on one big board in one city.  It is for the sysops and"},
      {8, "the members of ruvo and kalmisar, and for anyone else who wants to see what"},
      {9, "they are up to."},
      {11, "        The scheme is simple.  Once a day the hub packs all the mail waiting"},
      {12, "for you and sends it to your e-mail address as an attached file.  You may"},
      {13, "send mail to the hub as often as you like: once a day, once a week, or each"},
      {14, "time you write a message.  The hub does not care how a packet reaches it,"},
      {15, "as long as it is a proper mail packet addressed to it.  There is nothing"},
      {16, "extra to pay and no schedule to keep, and your messages reach the rest of"},
      {17, "the net on the hub's next run."},
      {19, "        To set it up, first post a message in the TEST base so that there is"},
      {20, "something to send.  Then have your mail processor pack outgoing mail for"},
      {21, "the hub's node address, 77:100/0, as a held packet rather than a crash one,"},
      {22, "so that your mailer will not try to dial.  Look in the mailer's outbound"},
      {23, "queue: the packet is the newest file there, named after the hub's address"},
      {24, "in hexadecimal.  Attach that file to an e-mail with your own node address"},
      {25, "as the subject, and send it to:"},
      {27, "        interneto@vantornet.example.net"},
      {29, "        Once the e-mail is on its way, delete the packet from the outbound"},
      {30, "queue, or your mailer will send the same messages again the next time it"},
      {31, "calls anyone."},
      {33, "        Your mail comes back the same way.  Once a day an e-mail arrives with"},
      {34, "a packet attached.  Save the file in your inbound directory and run your"},
      {35, "mail processor to toss it into the message bases, just as if the mailer had"},
      {36, "received it.  Most sysops do this by hand each morning; a small batch file"},
      {37, "makes it one keystroke."},
      {39, "        That is all there is to it.  If something does not work, post in the"},
      {40, "SYSOPS base or write to the address above and say what you did; we will"},
      {41, "help you get it going.  Interneto is still new, so tell us what could be"},
      {42, "easier.  And remember: the money you save on long distance calls can go"},
      {43, "into a faster modem, and everybody on the net will thank you for that."},
      {44, "Happy polling!"},
  };
}

}  // namespace screens::art
