-- Run keys are bounded in time and in number, each workstation a connection
-- of its own: a member who runs a report inside his own transaction and
-- leaves it idle loses the key (and his session) after the idle limit, so
-- the next clerk's run goes through; a transaction that holds no key is not
-- cut short; keys unused for a day are removed by later runs, and a user's
-- statistics rows stay one set whatever the number of program starts.
\set QUIET on
\ir workstations.psql
SELECT set_config('test.member', :'member', false), set_config('test.admin', :'admin', false),
       set_config('test.member_name', :'user', false) \gset

-- A clerk's transaction left open after a run: the next clerk's run of the
-- same key gets it once the idle limit (shortened for the test) has passed,
-- well within its own wait.
DO $$
DECLARE
    msg text := 'no error';
    alive boolean := true;
BEGIN
    PERFORM dblink_connect('admin', current_setting('test.admin'));
    PERFORM dblink_exec('admin', $q$UPDATE reports.run_settings SET key_wait = '8 seconds', key_idle = '1 second'$q$);
    BEGIN
        PERFORM dblink_connect('a', current_setting('test.member'));
        PERFORM dblink_connect('b', current_setting('test.member'));
        -- Outside a run the idle limit does not apply.
        PERFORM dblink_exec('a', 'BEGIN');
        PERFORM * FROM dblink('a', 'SELECT 1') AS t(x int);
        PERFORM pg_sleep(1.5);
        PERFORM * FROM dblink('a', 'SELECT 1') AS t(x int);
        PERFORM dblink_exec('a', 'COMMIT');
        -- The clerk who holds the key and walks away.
        PERFORM dblink_exec('a', 'BEGIN');
        PERFORM * FROM dblink('a', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$) AS t(x int);
        PERFORM dblink_send_query('b', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$);
        IF NOT pg_temp.ends_within('b', 15) THEN
            PERFORM dblink_cancel_query('b');
        END IF;
        BEGIN
            PERFORM * FROM dblink_get_result('b') AS t(x int);
        EXCEPTION WHEN OTHERS THEN
            msg := SQLERRM;
        END;
        PERFORM * FROM dblink_get_result('b', false) AS t(x int);
        BEGIN
            PERFORM * FROM dblink('a', 'SELECT 1') AS t(x int);
        EXCEPTION WHEN OTHERS THEN
            alive := false;
        END;
    EXCEPTION WHEN OTHERS THEN
        msg := SQLERRM;
    END;
    PERFORM dblink_exec('admin', $q$UPDATE reports.run_settings SET key_wait = DEFAULT, key_idle = DEFAULT$q$);
    PERFORM dblink_disconnect(c) FROM unnest(dblink_get_connections()) c;
    ASSERT msg = 'no error', format('the next clerk''s run ended with: %s', msg);
    ASSERT NOT alive, 'the idle transaction that held the key is still open';
END
$$;

-- Fifty runs from ten program starts, with a year's old keys lying about:
-- the old keys are gone, the table holds the keys of these runs, and the
-- statistics keep one row for the user.
DO $$
DECLARE
    i int;
    n int;
    kept int;
BEGIN
    PERFORM dblink_connect('admin', current_setting('test.admin'));
    PERFORM dblink_exec('admin', $q$INSERT INTO reports.run_keys (run_key, first_used, last_used)
        SELECT 'old|' || g, now() - interval '1 year', now() - interval '2 days' FROM generate_series(1, 2000) g
        ON CONFLICT DO NOTHING$q$);
    PERFORM dblink_exec('admin', $q$UPDATE reports.run_keys SET last_used = now() - interval '2 days'$q$);
    FOR i IN 1..10 LOOP
        PERFORM dblink_connect('w', current_setting('test.member') || ' application_name=start' || i);
        PERFORM * FROM dblink('w', $q$SELECT 1 FROM reports.sp_billing_repagingrecompute('03/01/2012', '03/31/2012', 'A')$q$) AS t(x int);
        PERFORM * FROM dblink('w', $q$SELECT 1 FROM patient_data.sp_adm_statistics('03/01/2012', '03/31/2012')$q$) AS t(x int);
        PERFORM * FROM dblink('w', format($q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('%s/01/2012', '%s/28/2012', 'LB', 'N')$q$, i, i)) AS t(x int);
        PERFORM * FROM dblink('w', format($q$SELECT 1 FROM reports.sp_rep_dumpdailysummaryofdischarges('03/%s/2012')$q$, i + 10)) AS t(x int);
        PERFORM * FROM dblink('w', $q$SELECT count(*)::int FROM reports.sp_rep_searchcompany('')$q$) AS t(x int);
        PERFORM dblink_disconnect('w');
    END LOOP;
    SELECT x INTO n FROM dblink('admin', $q$SELECT count(*)::int FROM reports.run_keys$q$) AS t(x int);
    SELECT x INTO kept FROM dblink('admin', $q$SELECT count(*)::int FROM reports.run_keys
                                                WHERE last_used < now() - interval '1 day'$q$) AS t(x int);
    RAISE NOTICE 'run_keys after 50 runs from 10 starts: % rows', n;
    ASSERT kept = 0, format('%s keys unused for a day are still kept', kept);
    -- aging and statistics by start, monthly by month, daily by day, yearend
    ASSERT n <= 10 + 1 + 10 + 10 + 10 + 1, format('%s run keys after 50 runs', n);
    SELECT x INTO n FROM dblink('admin', format($q$SELECT count(*)::int FROM reports.tbrepstatistics
                                                    WHERE computed_by = %L$q$, current_setting('test.member_name')))
        AS t(x int);
    ASSERT n = 1, format('%s statistics rows for one user', n);
    PERFORM dblink_disconnect('admin');
END
$$;
