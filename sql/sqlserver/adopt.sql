-- Takes over a database whose tables were set up by hand: TUser.Psw must hold a password hash.
ALTER TABLE TUser ALTER COLUMN Psw NVARCHAR(255);
CREATE TABLE SchemaVersion (Version INTEGER NOT NULL);
