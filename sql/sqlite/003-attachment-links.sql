-- Which saved item names which stored attachment. The file service lets an account read a
-- stored file when it may see an item that names it (or stored the file itself).
-- ItemType: 1 message (ReaderID the recipient; the link outlives the TMsg row), 2 plan,
-- 3 report, 4 diary entry, 5 notice (ReaderID 0: the item's own rules decide).
-- SaverID: the account that saved the item; -1 for items stored before links were recorded.
CREATE TABLE TFileLink (
  FileName VARCHAR(50) NOT NULL,
  ItemType INTEGER NOT NULL,
  ItemID INTEGER NOT NULL,
  ReaderID INTEGER NOT NULL DEFAULT 0,
  SaverID INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IX_TFileLink_FileName ON TFileLink (FileName);
-- Items stored before keep their attachments readable: Schema backfills this table from their
-- rows once this script has run (only from the columns a hand-made database has).
