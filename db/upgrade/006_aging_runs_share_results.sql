-- An aging run points at a result that identical runs share, instead of
-- holding a copy of every open bill.  Run tables of the older shape (no
-- result) hold scratch data only: they go with the views that read them,
-- and the base files make both afresh.
DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY['reports', 'billing'] LOOP
        IF to_regclass(pg_catalog.format('%I.tbrepaging', s)) IS NOT NULL
           AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute
                            WHERE attrelid = pg_catalog.format('%I.tbrepaging', s)::regclass
                              AND attname = 'result_id' AND NOT attisdropped) THEN
            EXECUTE pg_catalog.format('DROP TABLE %I.tbrepaging CASCADE', s);
        END IF;
    END LOOP;
END
$$;
