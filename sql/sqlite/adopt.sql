-- Takes over a database whose tables were set up by hand: SQLite does not limit text
-- widths, so only the version table is added.
CREATE TABLE SchemaVersion (Version INTEGER NOT NULL);
