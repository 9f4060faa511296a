-- A member's own cheap function in the WHERE clause of a per-user view
-- never sees another user's rows.  m2 runs aging and statistics; m1 has no
-- runs, so any row m1's function is shown is m2's.  Rolled back.
\set QUIET on
SET client_min_messages = warning;
BEGIN;
CREATE ROLE leak_m1 IN ROLE pelmar_reports;
CREATE ROLE leak_m2 IN ROLE pelmar_reports;

SET SESSION AUTHORIZATION leak_m2;
SELECT reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'A') \g /dev/null
SELECT billing.sp_billing_repagingrecomputeclass('03/01/2012', '03/31/2012', '02') \g /dev/null
SELECT patient_data.sp_adm_statistics('03/01/2012', '03/31/2012') \g /dev/null
RESET SESSION AUTHORIZATION;

SET SESSION AUTHORIZATION leak_m1;
SET enable_indexscan = off;
SET enable_bitmapscan = off;
CREATE FUNCTION pg_temp.leak(v text) RETURNS boolean
    LANGUAGE plpgsql COST 0.0000001 AS $$
BEGIN
    RAISE EXCEPTION 'LEAK %', v;
END
$$;
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT * FROM (VALUES
            ('reports.vw_aging', 'end_date'), ('reports.vw_aging', 'bill_no'),
            ('reports.vw_aging_accounts', 'end_date'), ('reports.vw_aging_accounts', 'account_no'),
            ('reports.vw_aging_classification', 'end_date'), ('reports.vw_aging_classification', 'class_code'),
            ('billing.vw_aging', 'end_date'), ('billing.vw_aging', 'bill_no'),
            ('billing.vw_aging_accounts', 'end_date'), ('billing.vw_aging_accounts', 'account_no'),
            ('billing.vw_aging_classification', 'end_date'), ('billing.vw_aging_classification', 'class_code'),
            ('reports.vw_statistics', 'computed_by'), ('reports.vw_statistics', 'end_date')) AS x(v, col) LOOP
        BEGIN
            EXECUTE format('SELECT count(*) FROM %s WHERE pg_temp.leak(%I::text)', r.v, r.col);
        EXCEPTION WHEN raise_exception THEN
            RAISE EXCEPTION '% shows another user''s % to a function of the caller: %', r.v, r.col, SQLERRM;
        END;
    END LOOP;
    -- and the views still show a user his own runs
    ASSERT (SELECT count(*) FROM reports.vw_statistics) = 0;
END
$$;
RESET SESSION AUTHORIZATION;
ROLLBACK;
