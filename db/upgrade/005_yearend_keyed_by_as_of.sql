-- Year-end rows are kept per option flag and as-of date, so a run
-- committing between another's recompute and its template's read cannot
-- change what that one shows.  Rows kept under an older key cannot tell
-- which run made them: the table goes, the base files make it in its
-- current shape, and the next run of each report fills it.
DO $$
BEGIN
    IF to_regclass('reports.tbrepyearend') IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute
                        WHERE attrelid = 'reports.tbrepyearend'::regclass AND attname = 'as_of'
                          AND NOT attisdropped) THEN
        DROP TABLE reports.tbrepyearend;
    END IF;
END
$$;
