-- Tables of the rule database Dovozoza.do.
--
-- Flags (removedir, del) are text compared with '1'. An option is -1 no rule,
-- 0 ask, 1 block, 2 allow; NULL reads as 0 (ask). user = 1 marks the user's
-- own rules, which the program writes into the same tables as ours.

-- Programs: shipped advertising programs and the user's program decisions.
CREATE TABLE blackadapp (
  exe       TEXT,     -- file name; ours may hold * and ?, the user's is the lower-cased name
  title     TEXT,     -- display name
  desc      TEXT,     -- description shown as the found item's tip
  cmdline   TEXT,     -- command-line condition: phrases each ended by ';' (ours) or the exact line (user's)
  removedir TEXT,     -- '1': remove the program's folder too
  del       TEXT,     -- '1': the file scan may list and delete files of this name
  folder    TEXT,     -- folder of the program (user's rules)
  express   TEXT,     -- carried along, not evaluated
  option    INTEGER,
  user      INTEGER
);
-- Every watched program start looks its name up here.
CREATE INDEX blackadapp_exe ON blackadapp(exe);

-- Pop-up windows: class, caption and outer size ("width*height", NULL for any size).
CREATE TABLE popwindows (
  class     TEXT,
  wintitle  TEXT,
  winsize   TEXT,
  length    INTEGER,  -- width
  high      INTEGER,  -- height
  option    INTEGER,
  user      INTEGER
);
-- Every new top-level window is looked up by class and caption.
CREATE INDEX popwindows_class_wintitle ON popwindows(class, wintitle);

-- Web browsers: file name and display name.
CREATE TABLE browsers (
  exe   TEXT,
  title TEXT
);

-- Advertising services by key name.
CREATE TABLE blackservice (
  name      TEXT,
  desc      TEXT,
  removedir TEXT      -- '1': remove the folder of the service's file too
);

-- Advertising shortcut targets; paths may hold folder placeholders such as %appdata%.
CREATE TABLE blackicon (
  traget   TEXT,      -- target pattern
  argument TEXT       -- arguments pattern; empty: any arguments
);

-- Class identifiers are compared without regard to case, as the registry does.
CREATE TABLE blacknamespace (
  clsid TEXT COLLATE NOCASE,
  title TEXT,
  desc  TEXT
);

-- Namespace entries that are never listed, however they got there.
CREATE TABLE whitenamespace (
  clsid TEXT COLLATE NOCASE
);

-- Icon-overlay handler key names and why they are listed.
CREATE TABLE blackiconhandler (
  regstr TEXT COLLATE NOCASE,
  info   TEXT
);
