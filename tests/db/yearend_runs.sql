-- The year-end summary as its template reads it: a past year is the sum of
-- its twelve months, and a run's rows stay its own while another
-- workstation runs another month of the same year.
\set QUIET on
\set ON_ERROR_STOP on
\set template rptYearEndReport.rpt
\ir template_query.psql
SELECT current_database() AS home \gset
DROP DATABASE IF EXISTS pelmar_yearend_runs;
CREATE DATABASE pelmar_yearend_runs;
\c pelmar_yearend_runs
\o /dev/null
\ir schema.psql
\set scale 0.03
\set months 24
\set history_end 2012-12-31
\ir ../../db/demo/generate.sql
\o
\timing off
\o /dev/null
\ir template_query.psql
SELECT set_config('test.yearend_query', :'template_query', false);
CREATE TEMP VIEW y AS SELECT * FROM reports.tbrepyearend;

-- The year-end rows the template shows, one row per revenue code and month
-- (month 0: the year's column).
CREATE FUNCTION pg_temp.yearend_shown(yr int, code text, flag text, as_of date)
    RETURNS TABLE (revenue_code text, mon int, q numeric, a numeric) LANGUAGE plpgsql AS $$
BEGIN
    RETURN QUERY EXECUTE format($q$
        SELECT t.revenue_code, v.mon, coalesce(v.q, 0), coalesce(v.a, 0)
          FROM (%s) t
         CROSS JOIN LATERAL (VALUES (1, t.q01, t.a01), (2, t.q02, t.a02), (3, t.q03, t.a03),
                 (4, t.q04, t.a04), (5, t.q05, t.a05), (6, t.q06, t.a06), (7, t.q07, t.a07),
                 (8, t.q08, t.a08), (9, t.q09, t.a09), (10, t.q10, t.a10), (11, t.q11, t.a11),
                 (12, t.q12, t.a12), (0, t.quantity, t.hospital_fee)) v(mon, q, a)
         WHERE coalesce(v.q, 0) <> 0 OR coalesce(v.a, 0) <> 0$q$,
        pg_temp.bind_template(current_setting('test.yearend_query'),
            jsonb_build_object('Year', yr::text, 'DeptCode', code, 'OptionFlag', flag,
                               'AsOf', as_of::text)));
END
$$;
-- The same from the twelve monthly summaries of the year.
CREATE FUNCTION pg_temp.months_summed(yr int, code text, flag text)
    RETURNS TABLE (revenue_code text, mon int, q numeric, a numeric) LANGUAGE sql AS $$
    SELECT m.revenue_code, coalesce(extract(month FROM m.start_date)::int, 0), sum(m.quantity), sum(m.hospital_fee)
      FROM reports.tbrepmonthly m
     WHERE m.dept_code = code AND m.option_flag = flag AND extract(year FROM m.start_date) = yr
       AND m.end_date = (m.start_date + interval '1 month - 1 day')::date
     GROUP BY GROUPING SETS ((m.revenue_code, m.start_date), (m.revenue_code))
    HAVING sum(m.quantity) <> 0 OR sum(m.hospital_fee) <> 0
$$;
CREATE FUNCTION pg_temp.run_month(yr int, mon int, code text, flag text) RETURNS void LANGUAGE sql AS $$
    SELECT reports.sp_rep_monthlyrecompute(to_char(make_date(yr, mon, 1), 'MM/DD/YYYY'),
               to_char((make_date(yr, mon, 1) + interval '1 month - 1 day')::date, 'MM/DD/YYYY'), code, flag)
$$;
CREATE FUNCTION pg_temp.differences(yr int, code text, flag text) RETURNS text LANGUAGE sql AS $$
    SELECT coalesce(string_agg(format('%s %s: %s/%s', x.side, x.revenue_code || ' month ' || x.mon, x.q, x.a), '; '), '')
      FROM (SELECT * FROM ((SELECT 'year-end' AS side, * FROM pg_temp.yearend_shown(yr, code, flag, make_date(yr, 12, 31))
             EXCEPT SELECT 'year-end', * FROM pg_temp.months_summed(yr, code, flag))
            UNION ALL
            (SELECT 'months', * FROM pg_temp.months_summed(yr, code, flag)
             EXCEPT SELECT 'months', * FROM pg_temp.yearend_shown(yr, code, flag, make_date(yr, 12, 31)))) d
            ORDER BY 2, 3, 1 LIMIT 6) x
$$;

-- The past year 2011 as the year dialogs run it (its December), its twelve
-- months run one by one, for a department, the operating room and a group.
SELECT pg_temp.run_month(2011, 12, c.code, c.flag), pg_temp.run_month(2011, m, c.code, c.flag)
  FROM (VALUES ('LB', 'N'), ('OR', 'N'), ('AP', 'Y')) c(code, flag), generate_series(1, 12) m;
SELECT pg_temp.run_month(2011, 12, c.code, c.flag)
  FROM (VALUES ('LB', 'N'), ('OR', 'N'), ('AP', 'Y')) c(code, flag);
DO $$
DECLARE
    c record;
BEGIN
    FOR c IN SELECT * FROM (VALUES ('LB', 'N'), ('OR', 'N'), ('AP', 'Y')) v(code, flag) LOOP
        ASSERT (SELECT count(DISTINCT mon) FROM pg_temp.yearend_shown(2011, c.code, c.flag, '2011-12-31')) = 13,
            format('%s %s: the year-end of 2011 does not show twelve months', c.code, c.flag);
        ASSERT pg_temp.differences(2011, c.code, c.flag) = '',
            format('%s %s: %s', c.code, c.flag, pg_temp.differences(2011, c.code, c.flag));
    END LOOP;
    -- and the year equals the department's charges of 2011, read directly
    ASSERT (SELECT a FROM pg_temp.yearend_shown(2011, 'LB', 'N', '2011-12-31') WHERE mon = 0
             ORDER BY revenue_code LIMIT 1) IS NOT NULL;
    ASSERT (SELECT sum(a) FROM pg_temp.yearend_shown(2011, 'LB', 'N', '2011-12-31') WHERE mon = 0)
         = (SELECT sum(hospital_fee) FROM billing.charges
             WHERE dept_code = 'LB' AND business_date BETWEEN '2011-01-01' AND '2011-12-31'),
        'the LB year-end of 2011 is not the department''s charges of 2011';
END
$$;

-- A charge dated back in May of the closed year: the next year-end run and
-- May's monthly run both take it.
INSERT INTO billing.charges (charge_id, business_date, posted_at, patient_type, patient_id,
       admission_id, visit_id, account_id, dept_code, revenue_code, quantity, hospital_fee)
SELECT (SELECT max(charge_id) + 1 FROM billing.charges), '2011-05-20', now(), c.patient_type, c.patient_id,
       c.admission_id, c.visit_id, c.account_id, 'LB',
       (SELECT min(revenue_code) FROM billing.revenue_codes WHERE dept_code = 'LB'), 1, 4321
  FROM billing.charges c ORDER BY c.charge_id LIMIT 1;
SELECT pg_temp.run_month(2011, 12, 'LB', 'N'), pg_temp.run_month(2011, 5, 'LB', 'N');
DO $$ BEGIN
    ASSERT pg_temp.differences(2011, 'LB', 'N') = '',
        'after a May charge: ' || pg_temp.differences(2011, 'LB', 'N');
END $$;

\c :home
DROP DATABASE pelmar_yearend_runs;
\o
\ir template_query.psql

-- Two workstations: a runs March, b runs February of the same year and
-- commits before a's template reads; a still shows its own March.
BEGIN;
\ir workstations.psql
SELECT set_config('test.member', :'member', true),
       set_config('test.yearend_query', :'template_query', true) \gset
DO $$
DECLARE
    member text := current_setting('test.member');
    shown text;
    read_march text := format($q$SELECT string_agg(format('%%s %%s %%s', revenue_code, coalesce(a03, 0), hospital_fee), ', '
                                                    ORDER BY revenue_code) FROM (%s) t$q$,
                              pg_temp.bind_template(current_setting('test.yearend_query'),
                                  '{"Year": "2012", "DeptCode": "LB", "OptionFlag": "N", "AsOf": "2012-03-31"}'));
BEGIN
    PERFORM dblink_connect('a', member);
    PERFORM dblink_connect('b', member);
    PERFORM dblink_exec('a', 'CREATE TEMP VIEW y AS SELECT * FROM reports.tbrepyearend');
    PERFORM * FROM dblink('a', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', 'N')$q$) AS t(x int);
    PERFORM * FROM dblink('b', $q$SELECT 1 FROM reports.sp_rep_monthlyrecompute('02/01/2012', '02/29/2012', 'LB', 'N')$q$) AS t(x int);
    SELECT x INTO shown FROM dblink('a', read_march) AS t(x text);
    ASSERT shown = 'LB001 1250.00 1500.00, LB002 240.00 360.00, LBP01 1200.00 1200.00',
        format('a reads its March year-end as %s after b ran February', shown);
    PERFORM dblink_disconnect('a');
    PERFORM dblink_disconnect('b');
END
$$;
ROLLBACK;
