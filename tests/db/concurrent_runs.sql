-- Runs from several workstations at once, each a connection of its own:
-- year-end rows are always the caller's own, complete and committed; a run
-- key held by another run makes a run wait a bounded time and then be
-- refused; nobody outside the module can hold a key; one log-in running two
-- aging kinds at once from two programs reads each its own rows.
\set QUIET on
\ir workstations.psql
BEGIN;
SELECT set_config('test.member', :'member', true), set_config('test.outsider', :'outsider', true),
       set_config('test.admin', :'admin', true) \gset

-- The year-end rows of one code and year, as the year-end template reads them.
-- The rows a run of the flag's report reads: the Y run is March's, the N
-- run the year's (other runs of the same year keep rows of their own).
CREATE FUNCTION pg_temp.yearend(conn text, flag text) RETURNS text
    LANGUAGE sql AS $$
    SELECT coalesce((SELECT x FROM dblink(conn, format($q$
        SELECT string_agg(revenue_code || ' ' || hospital_fee, ', ' ORDER BY revenue_code)
          FROM reports.tbrepyearend WHERE report_year = 2012 AND dept_code = 'AP' AND option_flag = %L
           AND as_of = %L$q$, flag, CASE flag WHEN 'Y' THEN '2012-03-31' ELSE '2012-12-31' END))
        AS t(x text)), 'nothing')
$$;

DO $$
DECLARE
    member text := current_setting('test.member');
    got text;
BEGIN
    PERFORM dblink_connect('a', member);
    PERFORM dblink_connect('b', member);
    -- The apparatus report of March (flag Y) still open while the year of
    -- the department's own summary (flag N) is run and read.
    PERFORM dblink_exec('a', 'BEGIN');
    PERFORM * FROM dblink('a', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'AP', 'Y')$q$) AS t(x int);
    PERFORM dblink_send_query('b', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('01/01/2012', '12/31/2012', 'AP', 'N')$q$);
    ASSERT pg_temp.ends_within('b', 5), 'the N run waited for the Y run';
    PERFORM * FROM dblink_get_result('b') AS t(x int);
    PERFORM * FROM dblink_get_result('b') AS t(x int);
    got := pg_temp.yearend('b', 'N');
    ASSERT got = 'AP001 1000.00', format('while the Y run is open the N run reads %s', got);
    got := pg_temp.yearend('a', 'Y');
    ASSERT got = 'AP001 1000.00, AP002 1000.00', format('the Y run reads %s', got);
    PERFORM dblink_exec('a', 'COMMIT');
    got := pg_temp.yearend('b', 'N');
    ASSERT got = 'AP001 1000.00', format('after the Y run committed the N run reads %s', got);
    got := pg_temp.yearend('b', 'Y');
    ASSERT got = 'AP001 1000.00, AP002 1000.00', format('the committed Y rows are %s', got);
    PERFORM dblink_disconnect('a');
    PERFORM dblink_disconnect('b');
END
$$;

-- A held key: the second run waits, then is refused with the message.  The
-- wait is shortened for the test (and put back whatever happens).
DO $$
DECLARE
    member text := current_setting('test.member');
    admin text := current_setting('test.admin');
    msg text;
    waited interval;
    t timestamptz;
BEGIN
    PERFORM dblink_connect('admin', admin);
    PERFORM dblink_exec('admin', $q$UPDATE reports.run_settings SET key_wait = '1 second'$q$);
    PERFORM dblink_connect('a', member);
    PERFORM dblink_connect('b', member);
    BEGIN
        PERFORM dblink_exec('a', 'BEGIN');
        PERFORM * FROM dblink('a', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$) AS t(x int);
        t := clock_timestamp();
        PERFORM dblink_send_query('b', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', ' lb', 'n')$q$);
        PERFORM pg_sleep(0.3);
        ASSERT dblink_is_busy('b') = 1, 'the second run of a held key did not wait';
        IF NOT pg_temp.ends_within('b', 10) THEN
            PERFORM dblink_cancel_query('b');
            RAISE EXCEPTION 'the second run of a held key waited without end';
        END IF;
        waited := clock_timestamp() - t;
        BEGIN
            PERFORM * FROM dblink_get_result('b') AS t(x int);
            msg := 'no error';
        EXCEPTION WHEN OTHERS THEN
            msg := SQLERRM;
        END;
        PERFORM * FROM dblink_get_result('b', false) AS t(x int);
        ASSERT msg LIKE '%Another run of this report is in progress; try again in a moment%',
            format('the waiting run ended with: %s', msg);
        ASSERT waited >= interval '0.9 seconds', format('refused after %s, before its wait', waited);
        PERFORM dblink_exec('a', 'ROLLBACK');
        -- Once the key is free the same run goes through.
        PERFORM * FROM dblink('b', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$) AS t(x int);
    EXCEPTION WHEN OTHERS THEN
        PERFORM dblink_exec('admin', $q$UPDATE reports.run_settings SET key_wait = DEFAULT$q$);
        RAISE;
    END;
    PERFORM dblink_exec('admin', $q$UPDATE reports.run_settings SET key_wait = DEFAULT$q$);
    PERFORM dblink_disconnect('a');
    PERFORM dblink_disconnect('b');
    PERFORM dblink_disconnect('admin');
END
$$;

-- A log-in outside the module holds what used to be the run's lock, and
-- tries the key table itself: the run does not wait for him.
DO $$
DECLARE
    stalled boolean;
BEGIN
    PERFORM dblink_connect('out', current_setting('test.outsider'));
    PERFORM dblink_connect('a', current_setting('test.member'));
    PERFORM * FROM dblink('out', $q$SELECT pg_advisory_lock(hashtextextended('monthly|2012-03-01|2012-03-31|LB|N', 0))$q$) AS t(x text);
    BEGIN
        PERFORM * FROM dblink('out', $q$SELECT 1 FROM reports.run_keys FOR UPDATE$q$) AS t(x int);
        RAISE EXCEPTION 'an outsider could lock the run keys';
    EXCEPTION WHEN OTHERS THEN
        ASSERT SQLERRM LIKE '%permission denied%', SQLERRM;
    END;
    PERFORM dblink_send_query('a', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$);
    stalled := NOT pg_temp.ends_within('a', 5);
    IF stalled THEN
        PERFORM dblink_cancel_query('a');
    END IF;
    PERFORM * FROM dblink('out', $q$SELECT pg_advisory_unlock_all()::text$q$) AS t(x text);
    ASSERT NOT stalled, 'an outsider''s lock stalled the run';
    PERFORM dblink_disconnect('out');
    PERFORM dblink_disconnect('a');
END
$$;

-- One log-in signed in at two workstations ages receivables (P) at one and
-- credit balances (N) at the other, for the same dates, at the same time.
DO $$
DECLARE
    member text := current_setting('test.member');
    p numeric;
    n numeric;
BEGIN
    PERFORM dblink_connect('w1', member || ' application_name=ws1');
    PERFORM dblink_connect('w2', member || ' application_name=ws2');
    PERFORM dblink_exec('w1', 'BEGIN');
    PERFORM * FROM dblink('w1', $q$SELECT 1 FROM reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'P')$q$) AS t(x int);
    PERFORM dblink_send_query('w2', $q$SELECT 1 FROM reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'N')$q$);
    PERFORM pg_sleep(0.2);
    PERFORM dblink_exec('w1', 'COMMIT');
    PERFORM * FROM dblink_get_result('w2') AS t(x int);
    PERFORM * FROM dblink_get_result('w2') AS t(x int);
    SELECT x INTO p FROM dblink('w1', $q$SELECT sum(balance) FROM reports.vw_aging
                                          WHERE start_date = '2012-03-01' AND end_date = '2012-03-31'$q$) AS t(x numeric);
    SELECT x INTO n FROM dblink('w2', $q$SELECT sum(balance) FROM reports.vw_aging
                                          WHERE start_date = '2012-03-01' AND end_date = '2012-03-31'$q$) AS t(x numeric);
    ASSERT p = 56740.00, format('the P run reads %s, not its own 56740.00', p);
    ASSERT n = -500.00, format('the N run reads %s, not its own -500.00', n);
    PERFORM dblink_disconnect('w1');
    PERFORM dblink_disconnect('w2');
END
$$;
ROLLBACK;
