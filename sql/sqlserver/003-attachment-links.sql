-- Which saved item names which stored attachment. The file service lets an account read a
-- stored file when it may see an item that names it (or stored the file itself).
-- ItemType: 1 message (ReaderID the recipient; the row is deleted once read), 2 plan,
-- 3 report, 4 diary entry, 5 notice (ReaderID 0: the item's own rules decide).
-- SaverID: the account that saved the item; -1 for items stored before links were recorded.
CREATE TABLE TFileLink (
  FileName NVARCHAR(50) NOT NULL,
  ItemType INT NOT NULL,
  ItemID INT NOT NULL,
  ReaderID INT NOT NULL DEFAULT 0,
  SaverID INT NOT NULL DEFAULT 0);
CREATE INDEX IX_TFileLink_FileName ON TFileLink (FileName);
-- Items already stored keep their attachments readable by whoever may see them.
INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT FileName,1,id,toObj,-1 FROM TMsg WHERE FileName IS NOT NULL AND FileName<>'';
INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT FileName,2,ID,0,-1 FROM TPlan WHERE FileName IS NOT NULL AND FileName<>'';
INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT FileName,3,LogID,0,-1 FROM TLog WHERE FileName IS NOT NULL AND FileName<>'';
INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT FileName,4,WorkID,0,-1 FROM TWork WHERE FileName IS NOT NULL AND FileName<>'';
INSERT INTO TFileLink (FileName,ItemType,ItemID,ReaderID,SaverID) SELECT FileName,5,ID,0,-1 FROM TBoard WHERE FileName IS NOT NULL AND FileName<>'';
